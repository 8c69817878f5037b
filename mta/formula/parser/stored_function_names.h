// The names of the functions that came after the file format's first
// edition, as a file stores them: the prefix before the name is part of the
// stored text ("_xlfn.CONCAT", "_xlfn._xlws.FILTER"). A program that reads
// the file finds such a function only under that name; typed without its
// prefix it is an unknown name there (#NAME?).
#pragma once

#include <span>
#include <string_view>

namespace kiv::mta::formula {

// The stored form of a function name typed without prefix, letters in any
// ASCII case ("concat" gives "_xlfn.CONCAT"); empty for a function stored as
// it is named, for an unknown name and for a name that already has a prefix.
std::string_view stored_function_name(std::string_view name);

// Every stored form, ordered by the name without its prefix.
std::span<const std::string_view> stored_function_names();

}  // namespace kiv::mta::formula
