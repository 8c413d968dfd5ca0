/*
 * Reads one JSON text by recursive descent, with a single cursor that moves forward over the
 * bytes. Value picks a method by the first character, and Array and Object call back into Value
 * for their contents. Each of these methods leaves the cursor just behind what it took, which is
 * where the next one starts. The first error throws and ends the whole parse, so a caller gets a
 * complete tree or none. Lookups by key are linear searches through the members of the finished
 * tree.
 */
#include "json_value.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>

namespace zpTest {
namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    Json Document()
    {
        Json value = Value();
        Space();
        // Only white space may follow the value: the text "1 2" fails here with the cursor at byte
        // 2.
        if (i_ != s_.size()) Fail("text after the document");
        return value;
    }

private:
    [[noreturn]] void Fail(const char* what) const
    {
        throw std::runtime_error(std::string("JSON: ") + what + " at byte " + std::to_string(i_));
    }
    void Space()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    // White space is skipped even when c does not follow, so after false the cursor rests on the
    // next token.
    bool Take(char c)
    {
        Space();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    void Expect(char c)
    {
        if (!Take(c)) Fail("unexpected character");
    }
    bool Word(const char* w)
    {
        const std::string word(w);
        // compare cuts the range at the end of the text, so a remaining "tru" is merely unequal to
        // "true" and the cursor stays put.
        if (s_.compare(i_, word.size(), word) != 0) return false;
        i_ += word.size();
        return true;
    }

    Json Value()
    {
        Space();
        if (i_ >= s_.size()) Fail("unexpected end");
        Json v;
        const char c = s_[i_];
        if (c == '{') return Object();
        if (c == '[') return Array();
        if (c == '"') {
            v.type = Json::Type::String;
            v.string = String();
            return v;
        }
        if (Word("true")) {
            v.type = Json::Type::Bool;
            v.boolean = true;
            return v;
        }
        if (Word("false")) {
            v.type = Json::Type::Bool;
            return v;
        }
        // A fresh Json already has the type Null.
        if (Word("null")) return v;
        // Everything else must be a number, so the ] in "[1,]" is reported as a bad number.
        return Number();
    }

    Json Number()
    {
        const size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        if (i_ >= s_.size() || !isdigit(static_cast<unsigned char>(s_[i_]))) Fail("bad number");
        // "0", "-0" and "0.5" pass this check, "01" and "-01" do not.
        if (s_[i_] == '0' && i_ + 1 < s_.size() && isdigit(static_cast<unsigned char>(s_[i_ + 1])))
            Fail("leading zero");
        while (i_ < s_.size() && (isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.' || s_[i_] == 'e' ||
                                  s_[i_] == 'E' || s_[i_] == '+' || s_[i_] == '-'))
            ++i_;
        Json v;
        v.type = Json::Type::Number;
        v.number = std::strtod(s_.substr(start, i_ - start).c_str(), nullptr);
        return v;
    }

    std::wstring String()
    {
        Expect('"');
        std::string utf8;
        std::wstring escaped;
        std::wstring out;
        // Converts the raw bytes gathered so far in one go, because a character of several bytes
        // arrives here byte by byte and cannot be converted in pieces. The first call measures and
        // rejects invalid UTF-8, the second one writes.
        auto flush = [&] {
            if (utf8.empty()) return;
            const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                              nullptr, 0);
            if (n <= 0) Fail("invalid UTF-8");
            std::wstring w(static_cast<size_t>(n), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
            out += w;
            utf8.clear();
        };
        for (;;) {
            if (i_ >= s_.size()) Fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') break;
            if (c < 0x20) Fail("control character in a string");
            if (c != '\\') {
                utf8 += static_cast<char>(c);
                continue;
            }
            // The bytes before the escape must reach out first, or the escaped character would
            // land ahead of them.
            flush();
            if (i_ >= s_.size()) Fail("unterminated escape");
            const char e = s_[i_++];
            switch (e) {
            case '"': out += L'"'; break;
            case '\\': out += L'\\'; break;
            case '/': out += L'/'; break;
            case 'b': out += L'\b'; break;
            case 'f': out += L'\f'; break;
            case 'n': out += L'\n'; break;
            case 'r': out += L'\r'; break;
            case 't': out += L'\t'; break;
            case 'u': {
                if (i_ + 4 > s_.size()) Fail("short \\u escape");
                out += static_cast<wchar_t>(std::strtoul(s_.substr(i_, 4).c_str(), nullptr, 16));
                i_ += 4;
                break;
            }
            default: Fail("unknown escape");
            }
        }
        flush();
        return out;
    }

    Json Array()
    {
        Expect('[');
        Json v;
        v.type = Json::Type::Array;
        if (Take(']')) return v;
        do v.array.push_back(Value());
        while (Take(','));
        Expect(']');
        return v;
    }

    Json Object()
    {
        Expect('{');
        Json v;
        v.type = Json::Type::Object;
        if (Take('}')) return v;
        do {
            Space();
            // After a comma another key must follow: in {"a":1,} the opening quote is missing and
            // String fails.
            const std::wstring key = String();
            Expect(':');
            std::string narrow(key.begin(), key.end());
            v.object.emplace_back(narrow, Value());
        } while (Take(','));
        Expect('}');
        return v;
    }

    // Not a copy: the text must outlive the parser, as it does within ParseJson.
    const std::string& s_;
    size_t i_ = 0;
};

}  // namespace

const Json& Json::operator[](const char* key) const
{
    for (const auto& [k, v] : object)
        if (k == key) return v;
    throw std::out_of_range(std::string("no member ") + key);
}

bool Json::Has(const char* key) const noexcept
{
    for (const auto& [k, v] : object)
        if (k == key) return true;
    return false;
}

std::vector<std::string> Json::Keys() const
{
    std::vector<std::string> keys;
    for (const auto& [k, v] : object) keys.push_back(k);
    return keys;
}

Json ParseJson(const std::string& utf8) { return Parser(utf8).Document(); }

}  // namespace zpTest
