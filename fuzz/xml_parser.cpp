// Feeds arbitrary bytes through the chunked XML parser and checks that the
// handler sees the same nodes whatever the chunk size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/source/xml/sxml_parser.h"
#include "common/source/xml/sxml_parser_impl.h"

namespace {

using namespace kiv::xml::sxml;

struct outcome {
    std::string trace;
    bool failed = false;
};

// Answers by a hash of the node so that kept, consumed and failed nodes mix.
status_t answer(const xml_node_t* n, uint8_t policy, std::string& trace) {
    // Each call appends one line: the type counted up from '0', C or O for closed or open, the
    // name, the attributes, the value in brackets, and one ^ per ancestor, so a node with two
    // ancestors ends in ^^. Everything is copied into the trace during the call, so no node has to
    // outlive it.
    trace += static_cast<char>('0' + n->type);
    trace += n->closed ? 'C' : 'O';
    if (n->name) trace += n->name;
    for (const node_attr_t* a = n->attributes; a; a = a->next) {
        trace += ' ';
        trace += a->name;
        trace += '=';
        trace += a->value;
    }
    if (n->value) {
        trace += '[';
        trace += n->value;
        trace += ']';
    }
    for (const xml_node_t* p = n->parent; p; p = p->parent) trace += '^';
    trace += '\n';
    unsigned h = policy;
    // The answer depends on the policy and the name alone, so two runs answer the same node alike.
    // With policy 0 and the name "a" (97), h is 97 and 97 % 16 is 1, which gives done because bit
    // 0x80 is clear. A node without a name hashes to the policy itself.
    for (const char* s = n->name; s && *s; ++s) h = h * 31 + static_cast<unsigned char>(*s);
    switch (h % 16) {
    case 0: return status_t::kept;
    case 1: return policy & 0x80 ? status_t::failed : status_t::done;
    case 2: return policy & 0x40 ? status_t::stop : status_t::done;
    default: return (policy & 1) ? status_t::done : status_t::skipped;
    }
}

// The step must be at least 1: with 0 the position would not advance and the loop would not end.
outcome run(const uint8_t* data, size_t size, int flags, uint8_t policy, size_t step) {
    outcome out;
    sxml_parser parser(flags);
    parser.init();
    SXML_NODE_HANDLER handler = [&](const xml_node_t* n) { return answer(n, policy, out.trace); };
    xml_node_t* current = nullptr;
    std::string buffer;
    try {
        size_t pos = 0;
        while (pos < size) {
            // The last chunk takes what remains: 10 bytes in steps of 4 arrive as 4, 4 and 2.
            const size_t n = step < size - pos ? step : size - pos;
            buffer.append(reinterpret_cast<const char*>(data) + pos, n);
            pos += n;
            size_t leftover = 0;
            parser.parse("fuzz", buffer.data(), buffer.size(), leftover, current, handler);
            // This has to come before the erase below, whose subtraction would wrap around if more
            // were left over than the buffer holds.
            if (leftover > buffer.size()) __builtin_trap();
            // After a stop, neither the remaining input nor finish is run; the trace so far is the
            // outcome, and it does not count as failed.
            if (parser.get_impl().m_stopped) return out;
            // The unread tail moves to the front and the next chunk is appended to it: with 10
            // bytes held and 3 left over, the first 7 go.
            buffer.erase(0, buffer.size() - leftover);
        }
        parser.finish("fuzz", buffer.data(), buffer.size(), current, handler);
    } catch (const parsing_error& e) {
        // 23 is the length of the whole prefix, so the line number after it may vary.
        if (std::strncmp(e.what(), "XML parsing error(line:", 23) != 0) __builtin_trap();
        out.failed = true;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int flags = (data[0] | (data[1] << 8)) & 0xFFF;
    const uint8_t policy = data[2];
    // Steps run from 1 to 64 bytes: a byte of 0 gives 1, and 130 gives 3.
    const size_t step = 1 + data[3] % 64;
    data += 4;
    size -= 4;
    // The step covers all the input, so parse is called once; for empty input only finish is
    // called.
    const outcome whole = run(data, size, flags, policy, size ? size : 1);
    const outcome chunked = run(data, size, flags, policy, step);
    if (whole.failed != chunked.failed || whole.trace != chunked.trace) __builtin_trap();
    return 0;
}
