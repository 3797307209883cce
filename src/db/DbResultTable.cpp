/*
 * Reads a query result from the one flat array of texts that sqlite3_get_table returns, column
 * names first and the rows after them. A getter checks that the cells are there, then checks its
 * index or looks up its name, and reaches the row chosen by SelectRow through CurrentRowCell. The
 * typed getters build on CellText, so a bad column or a missing row raises there too, and the
 * default stands for NULL alone. Pointers handed out point into the table's own memory and end
 * with its Release.
 */
#include "db/DbResultTable.h"

#include <locale.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstring>
#include <utility>

#include "db/DbException.h"

namespace {

// SQLite writes reals with a '.', but a Qt program runs in the desktop's locale, where atof may
// expect a ','.
double ToDoubleInCLocale(const char* text) {
    // Created on first use and kept for the life of the program, so that reading a cell does not
    // build a locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtod_l(text, nullptr, cLocale);
}

}  // namespace

DbResultTable::DbResultTable(char** cells, int rowCount, int columnCount)
    : m_columnCount(columnCount), m_rowCount(rowCount), m_currentRow(0), m_cells(cells) {}

DbResultTable::DbResultTable(DbResultTable&& other) noexcept
    : m_columnCount(other.m_columnCount),
      m_rowCount(other.m_rowCount),
      m_currentRow(other.m_currentRow),
      m_cells(std::exchange(other.m_cells, nullptr)) {}

DbResultTable& DbResultTable::operator=(DbResultTable&& other) noexcept {
    // Without this check an assignment to itself would free the cells and be left with none.
    if (this == &other) return *this;
    Release();
    m_columnCount = other.m_columnCount;
    m_rowCount = other.m_rowCount;
    m_currentRow = other.m_currentRow;
    m_cells = std::exchange(other.m_cells, nullptr);
    return *this;
}

DbResultTable::~DbResultTable() { Release(); }

int DbResultTable::ColumnCount() const {
    RequireResults();
    return m_columnCount;
}

int DbResultTable::RowCount() const {
    RequireResults();
    return m_rowCount;
}

void DbResultTable::SelectRow(int row) {
    RequireResults();
    // In a table without rows this raises for row 0 too; a rejected row leaves the selection as it
    // was.
    if (row < 0 || row >= m_rowCount) {
        throw DbException(DBLAYER_ERROR, "Invalid row index requested", false);
    }
    m_currentRow = row;
}

const char* DbResultTable::CellText(int index) const {
    RequireResults();
    if (index < 0 || index >= m_columnCount) {
        throw DbException(DBLAYER_ERROR, "Invalid field index requested", false);
    }
    return CurrentRowCell(index);
}

const char* DbResultTable::CellText(const char* name) const {
    RequireResults();
    if (name) {
        // The header takes the first m_columnCount cells, so the position of the name is also the
        // column's index within a row. A null name raises like an unknown one.
        for (int index = 0; index < m_columnCount; ++index) {
            if (m_cells[index] && std::strcmp(m_cells[index], name) == 0) {
                return CurrentRowCell(index);
            }
        }
    }
    throw DbException(DBLAYER_ERROR, "Invalid field name requested", false);
}

const char* DbResultTable::ColumnNameAt(int index) const {
    RequireResults();
    if (index < 0 || index >= m_columnCount) {
        throw DbException(DBLAYER_ERROR, "Invalid field index requested", false);
    }
    return m_cells[index];
}

bool DbResultTable::IsNullValue(int index) const { return CellText(index) == nullptr; }

bool DbResultTable::IsNullValue(const char* name) const { return CellText(name) == nullptr; }

int DbResultTable::IntValue(int index, int defaultValue) const {
    const char* text = CellText(index);
    // atoi reads the leading digits and gives 0 when there are none: "12ab" is 12, "ab" is 0.
    return text ? atoi(text) : defaultValue;
}

int DbResultTable::IntValue(const char* name, int defaultValue) const {
    const char* text = CellText(name);
    return text ? atoi(text) : defaultValue;
}

double DbResultTable::RealValue(int index, double defaultValue) const {
    const char* text = CellText(index);
    return text ? ToDoubleInCLocale(text) : defaultValue;
}

double DbResultTable::RealValue(const char* name, double defaultValue) const {
    const char* text = CellText(name);
    return text ? ToDoubleInCLocale(text) : defaultValue;
}

const char* DbResultTable::TextValue(int index, const char* defaultValue) const {
    const char* text = CellText(index);
    return text ? text : defaultValue;
}

const char* DbResultTable::TextValue(const char* name, const char* defaultValue) const {
    const char* text = CellText(name);
    return text ? text : defaultValue;
}

void DbResultTable::Release() {
    if (!m_cells) return;
    // Cleared as it is freed, so that a second Release or the destructor finds nothing to free.
    sqlite3_free_table(std::exchange(m_cells, nullptr));
}

void DbResultTable::RequireResults() const {
    if (!m_cells) throw DbException(DBLAYER_ERROR, "Null Results pointer", false);
}

const char* DbResultTable::CurrentRowCell(int index) const {
    // A result without rows has only its header: there is no current row to read.
    if (m_currentRow >= m_rowCount) {
        throw DbException(DBLAYER_ERROR, "Invalid row index requested", false);
    }
    // The + 1 steps over the header. With 3 columns, row 1 and index 2 give cell (1 + 1) * 3 + 2 =
    // 8, the last cell of row 1.
    return m_cells[(m_currentRow + 1) * m_columnCount + index];
}
