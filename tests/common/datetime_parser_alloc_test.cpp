// The date-time parser runs once per CSV field: a parse must not touch the
// heap. Every allocation of this test program goes through the counting
// operator new below; the count is kept per thread.
#include "common/include/datetime_parser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

thread_local long t_allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
    ++t_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using dt1900 = kiv::datetime_base_t<1900, true>;

TEST(DatetimeParserAllocations, ParsingAllocatesNothing) {
    struct Case { const char* text; const char* format; };
    const Case cases[] = {
        {"2024-03-05", "%Y-%m-%d"},
        {"2024-03-05T14:30:15.5+0100", "%Y-%m-%dT%H:%M:%S%z"},
        {"Tuesday, September 5, 2024 02:30 P.M. UTC", "%A, %B %d, %Y %I:%M %p %Z"},
        {"05/03/24", "%d/%m/%y"},
        {"not a date", "%Y-%m-%d"},
        {"Septemberish 5", "%B %d"},
    };
    for (const auto& c : cases) {
        const long before = t_allocations;
        const auto value = dt1900::m_parser.parse(c.text, c.format);
        EXPECT_EQ(t_allocations - before, 0) << c.text;
        (void)value;
    }
    // The counter does count: a string too long for in-place storage allocates.
    const long before = t_allocations;
    std::string probe(100, 'x');
    EXPECT_GT(t_allocations - before, 0);
}

}  // namespace
