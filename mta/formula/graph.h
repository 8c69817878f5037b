// A small directed graph over ranges (or any hashable vertex), with cycle
// detection and a topological sort. An edge from a to b means that a depends
// on b: b comes first. Both walks keep their own stacks, so chains of any
// length work.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/include/coord.h"

namespace kiv::mta::formula::graph {

template <typename V, typename Hash>
class graph_t {
public:
    // Inserts the vertex with its visited flag clear, or clears the flag of
    // an existing vertex.
    void add_vertex(const V& v) {
        const std::size_t i = index__(v);
        visited_[i] = false;
    }

    // Adds `to` to the neighbours of `from`; a missing vertex is added first.
    void add_edge(const V& from, const V& to) {
        const std::size_t f = index__(from);
        const std::size_t t = index__(to);
        adjacency_[f].push_back(t);
    }

    bool has_vertex(const V& v) const { return index_.count(v) != 0; }
    std::size_t size() const { return vertices_.size(); }

    // True when the graph has a cycle.
    bool is_cyclic() {
        clear_visited__();
        std::vector<char> on_stack(vertices_.size(), 0);
        for (std::size_t v = 0; v < vertices_.size(); ++v) {
            if (!visited_[v] && is_cyclic_utility(v, on_stack)) return true;
        }
        return false;
    }

    // The depth-first step of is_cyclic from vertex `start`: true when a
    // cycle is reachable through vertices not visited before.
    bool is_cyclic_utility(std::size_t start, std::vector<char>& on_stack) {
        // Each frame is a vertex and the next of its neighbours to look at.
        std::vector<std::pair<std::size_t, std::size_t>> stack;
        visited_[start] = true;
        on_stack[start] = 1;
        stack.emplace_back(start, 0);
        while (!stack.empty()) {
            auto& [v, next] = stack.back();
            if (next < adjacency_[v].size()) {
                const std::size_t n = adjacency_[v][next++];
                if (on_stack[n]) return true;
                if (!visited_[n]) {
                    visited_[n] = true;
                    on_stack[n] = 1;
                    stack.emplace_back(n, 0);
                }
            } else {
                on_stack[v] = 0;
                stack.pop_back();
            }
        }
        return false;
    }

    // Every vertex once, each after all its neighbours that the walk reaches
    // first; a cycle is broken where the walk meets a vertex it has visited.
    std::vector<V> topological_sort() {
        clear_visited__();
        std::vector<V> out;
        out.reserve(vertices_.size());
        for (std::size_t v = 0; v < vertices_.size(); ++v) {
            if (!visited_[v]) topological_sort_utility(v, out);
        }
        return out;
    }

    // The depth-first step of the sort from vertex `start`.
    void topological_sort_utility(std::size_t start, std::vector<V>& out) {
        std::vector<std::pair<std::size_t, std::size_t>> stack;
        visited_[start] = true;
        stack.emplace_back(start, 0);
        while (!stack.empty()) {
            auto& [v, next] = stack.back();
            if (next < adjacency_[v].size()) {
                const std::size_t n = adjacency_[v][next++];
                if (!visited_[n]) {
                    visited_[n] = true;
                    stack.emplace_back(n, 0);
                }
            } else {
                out.push_back(vertices_[v]);
                stack.pop_back();
            }
        }
    }

private:
    std::size_t index__(const V& v) {
        auto [it, inserted] = index_.try_emplace(v, vertices_.size());
        if (inserted) {
            vertices_.push_back(v);
            visited_.push_back(false);
            adjacency_.emplace_back();
        }
        return it->second;
    }

    void clear_visited__() { visited_.assign(vertices_.size(), false); }

    std::vector<V> vertices_;
    std::vector<bool> visited_;
    std::vector<std::vector<std::size_t>> adjacency_;
    std::unordered_map<V, std::size_t, Hash> index_;
};

// Every range of `ranges` and of `edges` once, each after those it depends
// on (an edge (a, b): a depends on b), as graph_t's topological sort gives
// them. Compiled once, in graph.cpp: a unit calling it holds none of the
// graph's code.
std::vector<range_t> topological_order(const range_set_t& ranges,
                                       const std::vector<std::pair<range_t, range_t>>& edges);

}  // namespace kiv::mta::formula::graph
