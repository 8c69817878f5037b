/*
 * Builds a temporary graph per call and sorts it without checking for cycles, so callers get an
 * order even then.
 */
#include "mta/formula/graph.h"

namespace kiv::mta::formula::graph {

std::vector<range_t> topological_order(const range_set_t& ranges,
                                       const std::vector<std::pair<range_t, range_t>>& edges) {
    graph_t<range_t, range_t::hash> graph;
    // Ranges that no edge mentions reach the result only through this loop.
    for (const range_t& r : ranges) graph.add_vertex(r);
    for (const auto& [from, to] : edges) graph.add_edge(from, to);
    return graph.topological_sort();
}

}  // namespace kiv::mta::formula::graph
