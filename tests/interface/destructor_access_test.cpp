// The interface objects are freed by the library only: their destructors are
// protected, so `delete` on an interface pointer (which crashed once the
// library freed the object again) does not compile.
#include <gtest/gtest.h>

#include <type_traits>

#include "interface/interfaces.h"

namespace {

template <class T>
constexpr bool freed_by_library_only = std::has_virtual_destructor_v<T> && !std::is_destructible_v<T>;

static_assert(freed_by_library_only<kiv::iDocument>);
static_assert(freed_by_library_only<kiv::iCSVPolicy>);
static_assert(freed_by_library_only<kiv::iWorkbook>);
static_assert(freed_by_library_only<kiv::iWorksheet>);
static_assert(freed_by_library_only<kiv::iStyle>);
static_assert(freed_by_library_only<kiv::iRichtext>);
static_assert(freed_by_library_only<kiv::iTabledef>);

// `delete document;` is what the assertions above rule out.
template <class T>
concept deletable = requires(T* object) { delete object; };
static_assert(!deletable<kiv::iDocument> && !deletable<kiv::iStyle> && !deletable<kiv::iWorksheet>);
// (The check itself tells a public destructor apart.)
struct public_destructor_probe {
    virtual ~public_destructor_probe() = default;
};
static_assert(deletable<public_destructor_probe> && !freed_by_library_only<public_destructor_probe>);

TEST(DestructorAccess, InterfaceObjectsCannotBeDeletedByClients) {
    EXPECT_TRUE(freed_by_library_only<kiv::iDocument>);
}

}  // namespace
