// Statistics over a vector of boxes and the orders boxes and rows are sorted by. A statistic
// never changes the caller's order: the gap statistics sort a copy by left edge.
#pragma once

#include <vector>

#include "Box.h"

namespace varnek {

class CBoxList;

inline constexpr int kNoMinimum = 99999999;  // the start of every minimum but the gap's
inline constexpr int kNoMinGap = 999999999;  // the start of the minimum gap

int MinLeft(const std::vector<CBox>& boxes);
int MinTop(const std::vector<CBox>& boxes);
int MaxRight(const std::vector<CBox>& boxes);
int MaxBottom(const std::vector<CBox>& boxes);
int MinWidth(const std::vector<CBox>& boxes);
int MinHeight(const std::vector<CBox>& boxes);
// Boxes marked `is_big` are left out when `skipBig` is set.
int MaxWidth(const std::vector<CBox>& boxes, bool skipBig);
int MaxHeight(const std::vector<CBox>& boxes);
double MeanWidth(const std::vector<CBox>& boxes);
double MeanHeight(const std::vector<CBox>& boxes);
// The gap between neighbours A and B (by left edge) is B's left minus A's right: one more than
// the empty columns between them. One box: half its width (the mean: its width).
int MinGap(const std::vector<CBox>& boxes);
int MaxGap(const std::vector<CBox>& boxes);
double MeanGap(const std::vector<CBox>& boxes);

bool ByLeftAsc(const CBox& a, const CBox& b);
bool ByHeightAsc(const CBox& a, const CBox& b);
bool ByWidthDesc(const CBox& a, const CBox& b);
bool ByBoxCountDesc(const CBoxList& a, const CBoxList& b);
bool ByRowHeightDesc(const CBoxList& a, const CBoxList& b);

}  // namespace varnek
