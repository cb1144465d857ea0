#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brelox {

// One element, as offsets into the document text. Tag lengths are full 32-bit counts and the
// level has its own field, so no tag length or nesting depth is ever cut short. No member
// initialisers: the table allocates its segments without touching them.
struct ElementRecord {
    static constexpr std::uint32_t NotEnded = 1;   // closed implicitly, without an end tag
    static constexpr std::uint32_t BadContent = 2; // a markup error directly inside
    static constexpr std::uint32_t IllFormed = 4;  // document record only: an error anywhere

    std::int32_t start;
    // From `start` through the end tag; the start tag alone when there is no end tag.
    std::int32_t length;
    std::int32_t startTagLength;
    std::int32_t endTagLength;
    std::uint32_t flags;
    // The nesting level where the start tag stood: 0 at the top of the document.
    std::int32_t level;
    std::int32_t parent;
    std::int32_t firstChild;
    std::int32_t nextSibling;
    // Circular: the first child's points at the last child, so appending needs no walk.
    std::int32_t previousSibling;
};

// The element records. They live in fixed-size segments, so growing the table never moves one
// and an index (segment in the upper 16 bits, slot in the lower) stays valid.
class CXmlElementTable {
public:
    static constexpr std::int32_t kSegmentBits = 16;
    static constexpr std::int32_t kSegmentSize = 1 << kSegmentBits;

    // Keeps only the document record, cleared, with room for `capacity` records.
    void Reset(std::int32_t capacity);
    // When full, grows by half of the records in use.
    std::int32_t Add(const ElementRecord& record) {
        if (size_ == capacity_) {
            Reserve(capacity_ + std::max(size_ / 2, 1));
        }
        (*this)[size_] = record;
        return size_++;
    }
    std::int32_t Size() const { return size_; }
    ElementRecord& operator[](std::int32_t i) {
        return segments_[i >> kSegmentBits][i & (kSegmentSize - 1)];
    }
    const ElementRecord& operator[](std::int32_t i) const {
        return segments_[i >> kSegmentBits][i & (kSegmentSize - 1)];
    }

private:
    void Reserve(std::int64_t capacity);

    std::vector<std::unique_ptr<ElementRecord[]>> segments_;
    std::int32_t size_ = 0;
    std::int64_t capacity_ = 0;
};

// A forgiving, read-only reader for small XML replies. It indexes the elements of a text (offsets,
// no copies), records the first problem it meets with its byte offset, goes on after every
// problem, and answers: is there a next element of this name, has the current element a child of
// this name, what text does that child hold. Text is UTF-8.
class CXmlReader {
public:
    CXmlReader();

    // True when the text is well formed: no error, one top-level element. A null text is empty.
    bool SetText(std::string_view text);
    bool SetText(const char* text);
    const std::string& GetErrorText() const { return error_; }

    // An empty name matches any element. A searched name may go on after the element name with
    // one of " =/[]", so "url" and "url attr" both find <url attr="1">, but "ur" does not.
    //
    // FindNext moves the current element on among the children of the current parent; FindChild
    // moves the current child on among the children of the current element (the first top-level
    // element when there is none yet); EnterChild goes one level down: the element becomes the
    // parent and the child the element. A failed search leaves the position as it was, except that
    // FindChild keeps the top-level element it took.
    bool FindNext(std::string_view name = {});
    bool FindChild(std::string_view name = {});
    bool EnterChild();
    // Text of an element without child elements: its text unescaped, CDATA kept as it is. An
    // element with children, an empty or unended one, and no current child give "".
    std::string GetChildText() const;
    std::string GetElementText(std::int32_t element) const;

    // Decodes the five predefined entities and numeric character references; anything it cannot
    // decode stays as written. A length of -1 means up to the terminating zero.
    static std::string Unescape(std::string_view text);
    static std::string Unescape(const char* text, std::int64_t length);

    // The element table: index 0 is the document, elements follow in document order of their
    // start tags. Record needs 0 <= element < ElementCount().
    std::int32_t ElementCount() const { return table_.Size(); }
    const ElementRecord& Record(std::int32_t element) const { return table_[element]; }

    std::int32_t CurrentParent() const { return parent_; }
    std::int32_t CurrentElement() const { return element_; }
    std::int32_t CurrentChild() const { return child_; }

private:
    bool NameMatches(std::int32_t element, std::string_view name) const;
    std::int32_t FindSibling(std::int32_t from, std::string_view name) const;

    std::string text_;
    std::string error_;
    std::int32_t parent_ = 0;
    std::int32_t element_ = 0;
    std::int32_t child_ = 0;
    bool foundElement_ = false;
    CXmlElementTable table_;
};

} // namespace brelox
