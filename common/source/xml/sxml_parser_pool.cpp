// The parser's node arena: bump allocation in a chain of blocks.
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "common/source/xml/sxml_parser.h"

namespace kiv::xml::sxml {

namespace {

// With a header of four 8-byte fields and 8-byte alignment, the worst case is 7 bytes before the
// header, 32 for it and 7 after: 46.
constexpr size_t block_extra = 46;  // room for the header and its alignment

// a + b, or the allocator's exception when the sum does not fit a size_t.
size_t checked_sum(size_t a, size_t b) {
    if (a > std::numeric_limits<size_t>::max() - b) throw std::bad_alloc();
    return a + b;
}

char* align_up(char* p, size_t alignment) {
    // The mask needs a power of two: 0x1003 aligned to 8 becomes 0x100A, then 0x1008 once the low
    // three bits are cleared.
    auto v = reinterpret_cast<uintptr_t>(p);
    v = (v + alignment - 1) & ~(uintptr_t{alignment} - 1);
    return reinterpret_cast<char*>(v);
}

}  // namespace

xml_pool_t::~xml_pool_t() { clear(); }

// Set both hooks before the first allocation: free_block__ uses the hook in force at that moment,
// not the one the block came with.
void xml_pool_t::set_allocator(allocate_fn allocate, free_fn release) {
    allocate_hook = allocate;
    free_hook = release;
}

void* xml_pool_t::allocate_raw__(size_t n) {
    if (allocate_hook) return allocate_hook(n);
    return new char[n];
}

void xml_pool_t::free_block__(header_t* block) {
    // Read before the free, since the header lies inside the block. The allocator's address is
    // raw; the header may sit a few bytes later.
    char* raw = block->raw;
    if (free_hook)
        free_hook(raw);
    else
        delete[] raw;
}

void* xml_pool_t::allocate_aligned__(size_t alignment, size_t n) {
    if (current_block) {
        char* block_end = current_block->raw + current_block->size;
        // The first request in a block may end past block_end, which leaves out block_extra: with
        // a 32-byte header directly at raw, n == size ends at raw + 32 + size. Such a block counts
        // as full.
        if (fill_position < block_end) {
            char* aligned = align_up(fill_position, alignment);
            if (aligned <= block_end && static_cast<size_t>(block_end - aligned) >= n) {
                fill_position = aligned + n;
                return aligned;
            }
        }
    }
    const size_t size = n > block_size ? n : block_size;
    char* raw = static_cast<char*>(allocate_raw__(checked_sum(size, block_extra)));
    auto* header = reinterpret_cast<header_t*>(align_up(raw, 8));
    header->raw = raw;
    header->size = size;
    header->previous = current_block;
    header->next = nullptr;
    if (current_block) current_block->next = header;
    if (!first_block) first_block = header;
    current_block = header;
    char* space = align_up(reinterpret_cast<char*>(header + 1), alignment < 8 ? 8 : alignment);
    fill_position = space + n;
    return space;
}

xml_node_t* xml_pool_t::allocate_node() {
    auto* node = static_cast<xml_node_t*>(allocate_aligned__(8, sizeof(xml_node_t)));
    // Block memory comes uncleared, and after erase_node it holds old contents; zeroing makes the
    // links and texts null.
    std::memset(node, 0, sizeof(xml_node_t));
    node->type = 1;
    node->status = 2;
    return node;
}

bool xml_pool_t::allocate_node_name(xml_node_t* node, const char* text, size_t length) {
    auto* copy = static_cast<char*>(allocate_aligned__(1, checked_sum(length, 1)));
    if (!copy) return false;
    if (length) std::memcpy(copy, text, length);
    copy[length] = '\0';
    node->name = copy;
    return true;
}

void xml_pool_t::allocate_node_value(xml_node_t* node, const char* text, size_t length) {
    auto* copy = static_cast<char*>(allocate_aligned__(1, checked_sum(length, 1)));
    if (length) std::memcpy(copy, text, length);
    // A zero length still gives a non-null, empty value, which xml_writer::write_next_node treats
    // as a value.
    copy[length] = '\0';
    node->value = copy;
}

node_attr_t* xml_pool_t::allocate_attribute(xml_node_t* node, const char* name, size_t name_length,
                                            const char* value, size_t value_length) {
    if (!node) return nullptr;
    // One allocation holds the attribute and both terminated texts. For name "id" and value "7"
    // the texts take 2 + 1 + 2 = 5 bytes, and the value starts 3 bytes after the name.
    const size_t texts = checked_sum(checked_sum(name_length, value_length), 2);
    auto* attr = static_cast<node_attr_t*>(allocate_aligned__(8, checked_sum(sizeof(node_attr_t), texts)));
    char* name_copy = reinterpret_cast<char*>(attr + 1);
    char* value_copy = name_copy + name_length + 1;
    if (name_length) std::memcpy(name_copy, name, name_length);
    name_copy[name_length] = '\0';
    if (value_length) std::memcpy(value_copy, value, value_length);
    value_copy[value_length] = '\0';
    attr->prefix_length = 0;
    attr->name = name_copy;
    attr->value = value_copy;
    attr->next = node->attributes;
    node->attributes = attr;
    return attr;
}

char* xml_pool_t::allocate_string(const char* text, size_t length) {
    // Only this case counts a terminator: "abc" with length 0 copies 4 bytes, while a nonzero
    // length copies exactly that many bytes.
    if (length == 0 && text) length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(allocate_aligned__(1, length));
    if (text) std::memcpy(copy, text, length);
    return copy;
}

// Rewinds the arena to the node, so whatever was allocated after it goes too. Links to the node
// are not touched; a node outside the pool's blocks changes nothing.
void xml_pool_t::erase_node(xml_node_t* node) {
    const char* address = reinterpret_cast<const char*>(node);
    header_t* block = current_block;
    while (block && !(address >= block->raw && address < block->raw + block->size))
        block = block->previous;
    if (!block) return;
    header_t* newer = block->next;
    while (newer) {
        header_t* next = newer->next;
        free_block__(newer);
        newer = next;
    }
    block->next = nullptr;
    current_block = block;
    fill_position = const_cast<char*>(address);
}

void xml_pool_t::clear() {
    free_allocated_space(first_block);
    first_block = nullptr;
    current_block = nullptr;
    fill_position = nullptr;
}

// Passes ownership of the blocks to the caller, who releases them with free_allocated_space; the
// pool's destructor no longer reaches them.
xml_pool_t::header_t* xml_pool_t::shift_out_allocated_space() {
    header_t* chain = first_block;
    first_block = nullptr;
    current_block = nullptr;
    fill_position = nullptr;
    return chain;
}

void xml_pool_t::free_allocated_space(header_t* chain) {
    if (!chain) return;
    // The chain may be the tail of a longer one. The block before it is noted while the first
    // header still exists, so that its next can be cut afterwards.
    header_t* predecessor = chain->previous;
    while (chain) {
        header_t* next = chain->next;
        free_block__(chain);
        chain = next;
    }
    if (predecessor) predecessor->next = nullptr;
}

size_t xml_pool_t::reserved_size() const {
    size_t total = 0;
    for (const header_t* block = first_block; block; block = block->next) total += block->size;
    return total;
}

}  // namespace kiv::xml::sxml
