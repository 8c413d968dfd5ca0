#pragma once
// The stress program's table: one row per check, with its figures and whether it held.

#include <string>
#include <vector>

namespace zpStress {

struct Row {
    std::string check;
    std::string figures;
    bool passed = false;
};

class Report {
public:
    void Add(std::string check, std::string figures, bool passed);
    // The table in Markdown, rows as they were added.
    void Print() const;
    bool AllPassed() const noexcept;

private:
    std::vector<Row> rows_;
};

// "1,234,567".
std::string Count(long long n);
std::string Fixed(double value, int decimals);
std::string Narrow(const std::wstring& text);

}  // namespace zpStress
