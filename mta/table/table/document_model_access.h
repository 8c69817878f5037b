// The abstract view through which a cell table and the formula engine reach
// their document. The table owns the object it is given.
#pragma once

namespace kiv::mta {

class document_model_access {
public:
    virtual ~document_model_access() = default;
};

}  // namespace kiv::mta
