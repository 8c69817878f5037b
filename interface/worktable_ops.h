// What the files of the worktable object's operations share: the order in
// which an operation takes its locks, and the checks of its arguments.
#pragma once

#include <algorithm>
#include <mutex>
#include <utility>

#include "common/include/coord.h"
#include "common/include/errors.h"
#include "interface/boundary.h"
#include "interface/document_impl.h"
#include "interface/workbook_impl.h"
#include "interface/worksheet_impl.h"
#include "interface/worktable_impl.h"

namespace kiv {

// The document lock (shared), then the workbook lock: cell
// work reaches what the workbook's cell tables share (styles, defined names,
// pictures, the sheet list through formulas), which the workbook lock guards.
template <class R, class F>
R iWorktable_impl::locked__(R failure, F&& body) const {
    const auto doc = m_document.share_lock();
    const auto workbook = m_worksheet.get_iworkbook_impl().lock_workbook();
    return interface_detail::guard(failure, std::forward<F>(body));
}

namespace interface_detail {

inline bool valid_row(int row) { return row >= 1 && row <= max_rows; }
inline bool valid_col(int col) { return col >= 1 && col <= max_cols; }

// The range of two corners given in any order.
inline range_t ordered_range(int row1, int col1, int row2, int col2) {
    range_t range;
    range.first.row = std::min(row1, row2);
    range.first.col = std::min(col1, col2);
    range.last.row = std::max(row1, row2);
    range.last.col = std::max(col1, col2);
    return range;
}

}  // namespace interface_detail

}  // namespace kiv
