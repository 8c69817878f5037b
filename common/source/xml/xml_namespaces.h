// The namespaces whose names the package readers compare, each with the
// prefix its names take while a part is read (whatever prefix the file binds
// it to), so that a reader that knows "r:id" and "worksheet" reads a part
// written with "ns1:id" and "x:worksheet" alike.
#pragma once

#include <string_view>

namespace kiv::xml {

// The prefix the names of the namespace take ("" for none, as for the
// spreadsheet, package-relationship and content-type namespaces); null for
// a namespace that is not listed.
const char* canonical_prefix(std::string_view uri);

// Whether a listed namespace takes this prefix ("" included).
bool is_canonical_prefix(std::string_view prefix);

// Whether the namespace is one of ECMA-376 Strict (under http://purl.oclc.org/ooxml/).
bool is_strict_namespace(std::string_view uri);

}  // namespace kiv::xml
