#include "tools/agent_protocol.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace zpInspect {
namespace {

constexpr wchar_t kPipePrefix[] = L"\\\\.\\pipe\\zpInspectAgent.";
// Deeper element trees are not walked (ModuleWalker); a message nesting deeper is malformed.
constexpr int kMaxNesting = 1024;

class ByteWriter {
public:
    void U32(std::uint32_t v) { Raw(&v, sizeof v); }
    void I64(long long v) { Raw(&v, sizeof v); }
    void F64(double v) { Raw(&v, sizeof v); }
    void Bool(bool v) { U32(v ? 1 : 0); }
    void Text(const std::wstring& s)
    {
        U32(static_cast<std::uint32_t>(s.size()));
        Raw(s.data(), s.size() * sizeof(wchar_t));
    }
    void Bytes(const std::vector<std::uint8_t>& b)
    {
        U32(static_cast<std::uint32_t>(b.size()));
        Raw(b.data(), b.size());
    }
    std::string Take() { return std::move(out_); }

private:
    void Raw(const void* p, size_t n) { out_.append(static_cast<const char*>(p), n); }
    std::string out_;
};

// Reads what ByteWriter wrote; anything short or out of bounds is a malformed message.
class ByteReader {
public:
    explicit ByteReader(const std::string& bytes) : bytes_(bytes) {}

    std::uint32_t U32() { return Raw<std::uint32_t>(); }
    long long I64() { return Raw<long long>(); }
    double F64() { return Raw<double>(); }
    bool Bool() { return U32() != 0; }
    std::wstring Text()
    {
        const std::uint32_t n = Count(sizeof(wchar_t));
        std::wstring s(n, L'\0');
        Copy(s.data(), n * sizeof(wchar_t));
        return s;
    }
    std::vector<std::uint8_t> Bytes()
    {
        const std::uint32_t n = Count(1);
        std::vector<std::uint8_t> b(n);
        Copy(b.data(), n);
        return b;
    }
    // A count of items of at least itemSize bytes each, checked against what is left.
    std::uint32_t Count(size_t itemSize)
    {
        const std::uint32_t n = U32();
        if (n > (bytes_.size() - at_) / itemSize) Malformed();
        return n;
    }
    void End()
    {
        if (at_ != bytes_.size()) Malformed();
    }
    [[noreturn]] static void Malformed()
    {
        throw InspectError(ExitCode::Internal, L"the agent and the inspector do not understand each other (a malformed message)");
    }

private:
    template <class T>
    T Raw()
    {
        T v;
        Copy(&v, sizeof v);
        return v;
    }
    void Copy(void* to, size_t n)
    {
        if (n > bytes_.size() - at_) Malformed();
        std::memcpy(to, bytes_.data() + at_, n);
        at_ += n;
    }
    const std::string& bytes_;
    size_t at_ = 0;
};

void WriteValue(ByteWriter& w, const Value& v)
{
    w.U32(static_cast<std::uint32_t>(v.kind));
    w.Bool(v.flag);
    w.I64(v.integer);
    w.F64(v.real);
    w.Text(v.text);
}

Value ReadValue(ByteReader& r)
{
    Value v;
    const std::uint32_t kind = r.U32();
    if (kind > static_cast<std::uint32_t>(Value::Kind::Error)) ByteReader::Malformed();
    v.kind = static_cast<Value::Kind>(kind);
    v.flag = r.Bool();
    v.integer = r.I64();
    v.real = r.F64();
    v.text = r.Text();
    return v;
}

void WriteRect(ByteWriter& w, const Rect& rect)
{
    for (long n : {rect.left, rect.top, rect.width, rect.height}) w.I64(n);
}

Rect ReadRect(ByteReader& r)
{
    Rect rect;
    rect.left = static_cast<long>(r.I64());
    rect.top = static_cast<long>(r.I64());
    rect.width = static_cast<long>(r.I64());
    rect.height = static_cast<long>(r.I64());
    return rect;
}

void WriteTexts(ByteWriter& w, const std::vector<std::wstring>& texts)
{
    w.U32(static_cast<std::uint32_t>(texts.size()));
    for (const std::wstring& t : texts) w.Text(t);
}

std::vector<std::wstring> ReadTexts(ByteReader& r)
{
    std::vector<std::wstring> texts(r.Count(sizeof(std::uint32_t)));
    for (std::wstring& t : texts) t = r.Text();
    return texts;
}

void WriteDetails(ByteWriter& w, const ElementDetails& d)
{
    for (const Value* v : {&d.moniker, &d.callName, &d.genericKey, &d.genericValue, &d.actionKind}) WriteValue(w, *v);
    w.Text(d.genericValueMeaning);
    w.U32(static_cast<std::uint32_t>(d.namingSchemas.size()));
    for (const NamingSchema& s : d.namingSchemas) {
        w.Text(s.name);
        WriteTexts(w, s.properties);
    }
    WriteTexts(w, d.propertyNames);
    w.U32(static_cast<std::uint32_t>(d.members.size()));
    for (const ScriptMember& m : d.members) {
        w.Text(m.name);
        w.Text(m.kind);
        w.Bool(m.writable);
        WriteValue(w, m.value);
    }
}

ElementDetails ReadDetails(ByteReader& r)
{
    ElementDetails d;
    for (Value* v : {&d.moniker, &d.callName, &d.genericKey, &d.genericValue, &d.actionKind}) *v = ReadValue(r);
    d.genericValueMeaning = r.Text();
    d.namingSchemas.resize(r.Count(2 * sizeof(std::uint32_t)));
    for (NamingSchema& s : d.namingSchemas) {
        s.name = r.Text();
        s.properties = ReadTexts(r);
    }
    d.propertyNames = ReadTexts(r);
    d.members.resize(r.Count(3 * sizeof(std::uint32_t)));
    for (ScriptMember& m : d.members) {
        m.name = r.Text();
        m.kind = r.Text();
        m.writable = r.Bool();
        m.value = ReadValue(r);
    }
    return d;
}

void WriteElement(ByteWriter& w, const ElementNode& node)
{
    w.I64(node.id);
    w.Text(node.typeName);
    WriteValue(w, node.identifier);
    w.I64(node.groupIndex);
    WriteTexts(w, node.states);
    w.Bool(node.rect.has_value());
    if (node.rect) WriteRect(w, *node.rect);
    w.Bool(node.details.has_value());
    if (node.details) WriteDetails(w, *node.details);
    w.Bool(node.childrenNotListed);
    w.I64(node.sameAs);
    WriteValue(w, node.objectId);
    w.Text(node.role);
    w.U32(static_cast<std::uint32_t>(node.children.size()));
    for (const ElementNode& child : node.children) WriteElement(w, child);
}

ElementNode ReadElement(ByteReader& r, int nesting)
{
    if (nesting > kMaxNesting) ByteReader::Malformed();
    ElementNode node;
    node.id = static_cast<long>(r.I64());
    node.typeName = r.Text();
    node.identifier = ReadValue(r);
    node.groupIndex = static_cast<long>(r.I64());
    node.states = ReadTexts(r);
    if (r.Bool()) node.rect = ReadRect(r);
    if (r.Bool()) node.details = ReadDetails(r);
    node.childrenNotListed = r.Bool();
    node.sameAs = static_cast<long>(r.I64());
    node.objectId = ReadValue(r);
    node.role = r.Text();
    node.children.reserve(r.Count(8));
    for (size_t i = node.children.capacity(); i > 0; --i) node.children.push_back(ReadElement(r, nesting + 1));
    return node;
}

}  // namespace

std::wstring AgentPipeName(unsigned long inspectorProcessId)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    wchar_t name[96];
    swprintf(name, 96, L"%ls%lu.%llx", kPipePrefix, inspectorProcessId, static_cast<unsigned long long>(now.QuadPart));
    return name;
}

unsigned long InspectorOfPipe(const std::wstring& pipeName)
{
    const size_t prefix = std::wcslen(kPipePrefix);
    if (pipeName.compare(0, prefix, kPipePrefix) != 0) return 0;
    return std::wcstoul(pipeName.c_str() + prefix, nullptr, 10);
}

std::string EncodeRequest(const InspectRequest& request)
{
    ByteWriter w;
    w.Text(request.productDirectory);
    w.Text(request.classPattern);
    w.Bool(request.legacy);
    w.Text(request.window);
    w.I64(request.depth);
    w.Bool(request.details);
    w.Bool(request.pictures);
    w.U32(request.timeoutMs);
    return w.Take();
}

InspectRequest DecodeRequest(const std::string& bytes)
{
    ByteReader r(bytes);
    InspectRequest request;
    request.productDirectory = r.Text();
    request.classPattern = r.Text();
    request.legacy = r.Bool();
    request.window = r.Text();
    request.depth = static_cast<int>(r.I64());
    request.details = r.Bool();
    request.pictures = r.Bool();
    request.timeoutMs = r.U32();
    r.End();
    return request;
}

std::string EncodeProgress(const ProgressReport& report)
{
    ByteWriter w;
    w.Text(report.label);
    w.U32(report.elements);
    return w.Take();
}

ProgressReport DecodeProgress(const std::string& bytes)
{
    ByteReader r(bytes);
    ProgressReport report;
    report.label = r.Text();
    report.elements = r.U32();
    r.End();
    return report;
}

std::string EncodeInspection(const Inspection& inspection)
{
    ByteWriter w;
    w.Text(inspection.walker);
    w.U32(static_cast<std::uint32_t>(inspection.windows.size()));
    for (const WindowNode& window : inspection.windows) {
        w.U32(static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(window.handle)));
        w.Text(window.title);
        w.Text(window.className);
        WriteRect(w, window.windowRect);
        w.Bytes(window.screenshot);
        WriteElement(w, window.root);
    }
    return w.Take();
}

Inspection DecodeInspection(const std::string& bytes)
{
    ByteReader r(bytes);
    Inspection inspection;
    inspection.walker = r.Text();
    inspection.windows.resize(r.Count(16));
    for (WindowNode& window : inspection.windows) {
        window.handle = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(r.U32()));
        window.title = r.Text();
        window.className = r.Text();
        window.windowRect = ReadRect(r);
        window.screenshot = r.Bytes();
        window.root = ReadElement(r, 0);
    }
    r.End();
    return inspection;
}

std::string EncodeFailure(const InspectError& error)
{
    ByteWriter w;
    w.U32(static_cast<std::uint32_t>(error.Code()));
    w.Text(error.Message());
    return w.Take();
}

InspectError DecodeFailure(const std::string& bytes)
{
    ByteReader r(bytes);
    const auto code = static_cast<ExitCode>(r.U32());
    std::wstring message = r.Text();
    r.End();
    return InspectError(code, std::move(message));
}

std::string EncodeUnloaded(bool pluginLeft)
{
    ByteWriter w;
    w.Bool(pluginLeft);
    return w.Take();
}

bool DecodeUnloaded(const std::string& bytes)
{
    ByteReader r(bytes);
    const bool left = r.Bool();
    r.End();
    return left;
}

}  // namespace zpInspect
