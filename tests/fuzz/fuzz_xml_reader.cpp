// Loads any bytes into CXmlReader, walks every element through FindNext, FindChild, EnterChild and
// GetChildText, unescapes the input, and checks that the element table is one consistent tree.
#include "net/xml_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using brelox::CXmlReader;
using brelox::ElementRecord;

// The walk loads the document again for every element it enters; this bounds a run on inputs with
// many nested elements.
constexpr int kMaxLoads = 64;

// A broken invariant is a finding too, not only a memory error.
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckChildList(const CXmlReader& reader, std::int32_t parent) {
    const std::int32_t first = reader.Record(parent).firstChild;
    if (!first) {
        return;
    }
    std::int32_t previous = reader.Record(first).previousSibling;
    for (std::int32_t child = first; child; child = reader.Record(child).nextSibling) {
        Check(child > 0 && child < reader.ElementCount());
        const ElementRecord& record = reader.Record(child);
        Check(record.parent == parent);
        Check(record.previousSibling == previous);
        previous = child;
    }
    Check(reader.Record(first).previousSibling == previous);
}

// Every element lies inside the text and sits in exactly one child list, its parent's.
void CheckTable(const CXmlReader& reader, std::size_t size) {
    const std::int32_t count = reader.ElementCount();
    std::int64_t listed = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const ElementRecord& record = reader.Record(i);
        Check(record.start >= 0 && record.length >= 0);
        Check(static_cast<std::size_t>(record.start) + record.length <= size);
        Check(record.startTagLength + record.endTagLength <= record.length);
        Check(record.parent >= 0 && record.parent < count && record.level >= 0);
        CheckChildList(reader, i);
        for (std::int32_t c = record.firstChild; c; c = reader.Record(c).nextSibling) {
            ++listed;
        }
    }
    Check(listed == count - 1);
}

// Loads the text and moves into the element reached by `path`, one ordinal among siblings per
// level; an empty path stays at the top.
bool Enter(CXmlReader& reader, std::string_view text, const std::vector<int>& path) {
    reader.SetText(text);
    for (const int ordinal : path) {
        for (int k = 0; k <= ordinal; ++k) {
            if (!reader.FindNext()) {
                return false;
            }
        }
        if (!reader.EnterChild()) {
            return false;
        }
    }
    return true;
}

// Visits the children of the element at `path` with FindNext and their children with FindChild,
// and queues every child that has children of its own. Returns the children visited.
std::int64_t VisitLevel(CXmlReader& reader, std::string_view text, const std::vector<int>& path,
                        std::vector<std::vector<int>>& pending) {
    Check(Enter(reader, text, path));
    std::int64_t visited = 0;
    for (int ordinal = 0; reader.FindNext(); ++ordinal) {
        ++visited;
        bool hasChildren = false;
        while (reader.FindChild()) {
            hasChildren = true;
            reader.GetChildText();
        }
        if (hasChildren) {
            pending.push_back(path);
            pending.back().push_back(ordinal);
        }
    }
    return visited;
}

void Walk(CXmlReader& reader, std::string_view text) {
    std::vector<std::vector<int>> pending{{}};
    std::int64_t visited = 0;
    int loads = 0;
    while (!pending.empty() && loads++ < kMaxLoads) {
        const std::vector<int> path = std::move(pending.back());
        pending.pop_back();
        visited += VisitLevel(reader, text, path, pending);
    }
    if (pending.empty()) {
        Check(visited == reader.ElementCount() - 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // One reader for every input: loading must leave nothing of the document before.
    static CXmlReader reader;
    const bool wellFormed = reader.SetText(text);
    Check(wellFormed == reader.GetErrorText().empty());
    CheckTable(reader, size);
    for (std::int32_t i = 0; i < reader.ElementCount(); ++i) {
        reader.GetElementText(i);
    }

    Walk(reader, text);

    // Searched names come from the input too, whatever bytes they hold.
    reader.SetText(text);
    const std::string_view name = text.substr(0, 8);
    while (reader.FindChild(name)) {
        reader.GetChildText();
    }
    reader.FindNext(name);

    CXmlReader::Unescape(text);
    const std::string terminated(text);
    CXmlReader::Unescape(terminated.c_str(), -1);
    return 0;
}
