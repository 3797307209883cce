#include "face/CoeffTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A table with varied signs and magnitudes per column.
const CoeffTable kTable = {{
    {1200.0f, -300.0f, 45.0f, -7.5f, 0.25f},
    {-800.0f, 150.0f, -90.0f, 2.5f, -0.5f},
    {400.0f, 600.0f, 30.0f, -1.0f, 0.125f},
    {-100.0f, -450.0f, 10.0f, 5.0f, 0.0f},
    {50.0f, 20.0f, -60.0f, 7.0f, -0.25f},
    {-750.0f, -10.0f, 75.0f, -3.0f, 0.375f},
}};

float MaxMagnitude(const CoeffTable& table, int column) {
    float m = 0.0f;
    for (const auto& row : table) m = std::max(m, std::fabs(row[column]));
    return m;
}

TEST(CoeffTableTest, EveryColumnReachesMagnitudeOneAndKeepsItsSigns) {
    const CoeffTable norm = NormaliseColumns(kTable);
    for (int j = 0; j < kCoeffColumns; ++j) {
        EXPECT_EQ(MaxMagnitude(norm, j), 1.0f) << j;
        for (int i = 0; i < kCoeffRows; ++i) {
            EXPECT_EQ(std::signbit(norm[i][j]), std::signbit(kTable[i][j])) << i << "," << j;
            EXPECT_FLOAT_EQ(norm[i][j], kTable[i][j] / MaxMagnitude(kTable, j));
        }
    }
}

TEST(CoeffTableTest, ThresholdIsTheLargestPairwiseSumOfSquares) {
    const CoeffTable norm = NormaliseColumns(kTable);
    double largest = 0.0, total = 0.0;
    for (int i = 0; i < kCoeffRows; ++i) {
        for (int k = i + 1; k < kCoeffRows; ++k) {
            double sum = 0.0;
            for (int j = 0; j < kCoeffColumns; ++j)
                sum += (norm[i][j] - norm[k][j]) * (norm[i][j] - norm[k][j]);
            largest = std::max(largest, sum);
            total += sum;
        }
    }
    const float threshold = LargestPairDistance(norm);
    EXPECT_FLOAT_EQ(threshold, largest);
    EXPECT_GT(threshold, total / 15 + 0.1);          // not the mean
    EXPECT_GT(threshold, std::sqrt(largest) + 0.1);  // not the root
}

TEST(CoeffTableTest, HandComputedThreshold) {
    CoeffTable norm{};
    norm[1] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    norm[4] = {-1.0f, 1.0f, 0.0f, 0.0f, -1.0f};
    // Rows 1 and 4: 4 + 1 + 1; row 4 and the zero rows: 3; row 1 and the zero rows: 1.
    EXPECT_EQ(LargestPairDistance(norm), 6.0f);
}

TEST(CoeffTableTest, NegatingAColumnLeavesTheThresholdUnchanged) {
    const float threshold = LargestPairDistance(NormaliseColumns(kTable));
    for (int j = 0; j < kCoeffColumns; ++j) {
        CoeffTable negated = kTable;
        for (auto& row : negated) row[j] = -row[j];
        EXPECT_EQ(LargestPairDistance(NormaliseColumns(negated)), threshold) << j;
    }
}

TEST(CoeffTableTest, AllZeroColumnStaysZeroAndTheThresholdIsANumber) {
    CoeffTable table = kTable;
    for (auto& row : table) row[2] = 0.0f;
    EXPECT_EQ(ColumnScale(table, 2), 0.0);
    const CoeffTable norm = NormaliseColumns(table);
    for (int i = 0; i < kCoeffRows; ++i) EXPECT_EQ(norm[i][2], 0.0f) << i;
    EXPECT_TRUE(std::isfinite(LargestPairDistance(norm)));

    const CoeffTable zeros{};
    EXPECT_EQ(NormaliseColumns(zeros), zeros);
    EXPECT_EQ(LargestPairDistance(NormaliseColumns(zeros)), 0.0f);
}

}  // namespace
