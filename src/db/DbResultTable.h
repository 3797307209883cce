#pragma once

// A whole query result held in memory, made by DbConnection::LoadTable, with random access to
// its rows. The getters read the row chosen by SelectRow (row 0 at first); a NULL value is a null
// cell. Cells are texts from sqlite3_get_table, owned by the table. A moved-from table has no
// cells: every operation but Release then raises "Null Results pointer".
class DbResultTable {
public:
    DbResultTable() = default;
    // cells: (rowCount + 1) x columnCount texts in row order, the column names first; owned.
    DbResultTable(char** cells, int rowCount, int columnCount);
    DbResultTable(DbResultTable&& other) noexcept;
    DbResultTable& operator=(DbResultTable&& other) noexcept;
    DbResultTable(const DbResultTable&) = delete;
    DbResultTable& operator=(const DbResultTable&) = delete;
    virtual ~DbResultTable();

    int ColumnCount() const;
    int RowCount() const;
    void SelectRow(int row);

    const char* CellText(int index) const;
    // The first column whose name matches exactly (case-sensitive).
    const char* CellText(const char* name) const;
    const char* ColumnNameAt(int index) const;

    // Values of the selected row; the defaults stand in for NULL. Numbers are read as by atoi
    // and atof, in the C locale whatever the program's locale is.
    bool IsNullValue(int index) const;
    bool IsNullValue(const char* name) const;
    int IntValue(int index, int defaultValue) const;
    int IntValue(const char* name, int defaultValue) const;
    double RealValue(int index, double defaultValue) const;
    double RealValue(const char* name, double defaultValue) const;
    const char* TextValue(int index, const char* defaultValue) const;
    const char* TextValue(const char* name, const char* defaultValue) const;

    void Release();
    void RequireResults() const;

private:
    const char* CurrentRowCell(int index) const;

    int m_columnCount = 0;
    int m_rowCount = 0;
    int m_currentRow = 0;
    char** m_cells = nullptr;
};
