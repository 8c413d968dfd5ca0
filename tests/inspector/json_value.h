#pragma once
// A strict reader of JSON documents for the inspector's tests: what the inspector writes must
// parse here exactly as a browser's JSON.parse would take it.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zpTest {

struct Json {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::wstring string;
    std::vector<Json> array;
    std::vector<std::pair<std::string, Json>> object;  // in document order

    // The member named key; throws std::out_of_range when it is missing.
    const Json& operator[](const char* key) const;
    bool Has(const char* key) const noexcept;
    const Json& operator[](size_t index) const { return array.at(index); }
    std::vector<std::string> Keys() const;
};

// Throws std::runtime_error with the byte offset for anything that is not one JSON document.
Json ParseJson(const std::string& utf8);

}  // namespace zpTest
