// One callable made of several lambdas, for visiting variants: it derives
// from each and brings in each call operator.
#pragma once

namespace kiv::mta::formula {

template <typename... Fs>
struct overloaded : Fs... {
    using Fs::operator()...;
};

template <typename... Fs>
overloaded(Fs...) -> overloaded<Fs...>;

}  // namespace kiv::mta::formula
