#pragma once

// System metrics indices, with their Windows values.
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;

// The standard icon's width and height in pixels; 0 for an index without a counterpart.
int GetSystemMetrics(int index);
