/*
 * Builds an index of the elements of an XML text and answers searches over it. SetText copies the
 * text into the reader while a TreeBuilder runs the tokenizer over it node by node: it adds a
 * record to the element table for each start tag, links that record into its parent's circular
 * child list, and ends it at the matching end tag. Misnested or missing end tags are repaired
 * rather than fatal, and only the first problem becomes the error text. FindNext, FindChild and
 * EnterChild then walk the sibling links from the parent_, element_ and child_ positions, and
 * GetElementText rescans a childless element's span to join its unescaped text and CDATA.
 */
#include "net/xml_reader.h"

#include "net/xml_tokenizer.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

namespace brelox {
namespace {

using xml::CXmlTokenizer;
using xml::IsIn;

// Encodes a code point in one to four bytes; for example 0xE9 is below 0x800 and gives 0xC3 0xA9.
// Its only caller first checks the value with IsUnicodeScalar, so it never exceeds 0x10FFFF.
void AppendUtf8(std::uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Letters count as digits only in base 16, so in "&#1a;" decimal reading stops at the 'a'.
int DigitValue(char c, int base) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (base == 16 && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (base == 16 && c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Zero, values past 0x10FFFF and the surrogate range 0xD800 to 0xDFFF are refused, so the
// reference stays as written.
bool IsUnicodeScalar(std::uint32_t code) {
    return code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// `ref` starts at the '#'. Returns the bytes consumed through the ';', or 0 when the reference
// names no character and must stay as written.
std::size_t DecodeCharacterReference(std::string_view ref, std::string& out) {
    // The ';' is looked for only within seven bytes after the prefix. That reaches "#x10FFFF;" and
    // "#1114111;", and it keeps the accumulated code well inside 32 bits.
    constexpr std::size_t kMaxBetween = 7;
    // Only a lowercase 'x' selects hex; "#X41;" reads 'X' as a failed decimal digit and stays
    // literal.
    const bool hex = ref.size() > 1 && ref[1] == 'x';
    const std::size_t digits = hex ? 2 : 1;
    const std::size_t semicolon = ref.substr(0, digits + kMaxBetween + 1).find(';', digits);
    if (semicolon == std::string_view::npos) {
        return 0;
    }
    const int base = hex ? 16 : 10;
    std::uint32_t code = 0;
    std::size_t i = digits;
    for (; i < semicolon; ++i) {
        const int digit = DigitValue(ref[i], base);
        if (digit < 0) {
            break;
        }
        code = code * base + static_cast<std::uint32_t>(digit);
    }
    // Nothing read after the prefix, as in "#;" or "#x;", or a value that is not a scalar leaves
    // the reference undecoded.
    if (i == digits || !IsUnicodeScalar(code)) {
        return 0;
    }
    AppendUtf8(code, out);
    // Counts from the '#' through the ';'. For "#65;" the ';' is at 3, 'A' is appended and 4 is
    // returned; DecodeReference adds 1 for the '&'.
    return semicolon + 1;
}

struct NamedEntity {
    std::string_view name;
    char character;
};

// Each name includes its ';' so a match also consumes it, and "&lt" without ';' stays literal. Any
// entity outside these five, such as "&nbsp;", is copied as written.
constexpr std::array<NamedEntity, 5> kNamedEntities{{
    {"lt;", '<'},
    {"amp;", '&'},
    {"gt;", '>'},
    {"apos;", '\''},
    {"quot;", '"'},
}};

// `text` starts at the '&'. Returns the bytes consumed: 1 when the '&' stays literal.
std::size_t DecodeReference(std::string_view text, std::string& out) {
    const std::string_view rest = text.substr(1);
    if (!rest.empty() && rest[0] == '#') {
        // A numeric reference that fails to decode falls through to the literal '&'; Unescape then
        // copies the rest as ordinary text.
        if (const std::size_t used = DecodeCharacterReference(rest, out)) {
            return used + 1;
        }
    } else {
        for (const auto& entity : kNamedEntities) {
            if (rest.starts_with(entity.name)) {
                out += entity.character;
                return entity.name.size() + 1;
            }
        }
    }
    out += '&';
    return 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The element table.

void CXmlElementTable::Reset(std::int32_t capacity) {
    // Record 0 is kept as the document record. Segments left from an earlier text stay allocated
    // and are reused, because Reserve only adds segments.
    size_ = 1;
    capacity_ = 0;
    Reserve(capacity);
    (*this)[0] = ElementRecord{};
}

// Segments are allocated uninitialised, and Add writes each record before it is read. capacity_ is
// the requested count, which may be below the slots allocated: Reset(8) allocates one 65536-record
// segment, and when Add reaches 8 it asks for 12, which allocates nothing.
void CXmlElementTable::Reserve(std::int64_t capacity) {
    while (static_cast<std::int64_t>(segments_.size()) * kSegmentSize < capacity) {
        segments_.push_back(std::make_unique_for_overwrite<ElementRecord[]>(kSegmentSize));
    }
    capacity_ = capacity;
}

// ---------------------------------------------------------------------------------------------
// Building the tree.

namespace {

// Builds the tree in one pass over the tokenizer's nodes, keeping a stack of start tags still
// open. A new element's parent is the innermost open one, or root_ when none is open.
class TreeBuilder {
public:
    // Indexes `text` under the record `parent` and appends `text` to `copy` on the way.
    TreeBuilder(std::string_view text, std::string& copy, CXmlElementTable& table,
                std::int32_t parent)
        : text_(text), copy_(copy), table_(table), root_(parent) {
        open_.reserve(6);
    }

    // Returns the first element created, 0 if none.
    std::int32_t Build(std::int32_t offset);
    // The first problem met, empty when none.
    std::string& Error() { return error_; }

private:
    // A start tag still waiting for its end tag.
    struct OpenElement {
        std::int32_t element;
        // Lets Name re-read the tag name from the scanned text instead of storing a string.
        std::int32_t nameLength;
    };

    void AddElement(const NodeToken& token);
    void EndElement(const NodeToken& token);
    void NoteError(const NodeToken& token);
    void CloseOpenElementsAtEnd();
    void End(std::int32_t element, const NodeToken& endTag);
    void CloseNotEnded(std::size_t from, std::int32_t into, bool moveChildren);
    void MoveChildrenToEnd(std::int32_t element, std::int32_t into);
    void AppendChild(std::int32_t parent, std::int32_t child);
    std::int32_t FindOpen(std::string_view name);
    void Push(const OpenElement& open);
    void Pop();
    std::string_view Name(const OpenElement& open) const {
        return text_.substr(table_[open.element].start + 1, open.nameLength);
    }
    void CopyUpTo(std::int32_t offset);
    std::int32_t Innermost() const { return open_.empty() ? root_ : open_.back().element; }
    void MarkError(std::uint32_t innermostFlag);
    // The message is built only when it is the first, so later errors cost no allocation.
    template <class MakeMessage> void Note(MakeMessage make) {
        if (error_.empty()) {
            error_ = make();
        }
    }

    std::string_view text_;
    std::string& copy_;
    std::int32_t copied_ = 0;
    CXmlElementTable& table_;
    std::string error_;
    std::int32_t root_;
    // 0 means none yet, since record 0 is the document and never an element.
    std::int32_t first_ = 0;
    std::vector<OpenElement> open_;
    // Counts the open names once an end tag has not matched the innermost element, so that every
    // later unmatched end tag is answered without walking the whole stack.
    bool countingNames_ = false;
    // Keys are views into the scanned text, valid while the builder lives; a name is present only
    // while some open element has it.
    std::unordered_map<std::string_view, std::int32_t> openNames_;
};

// Text, whitespace, comments, CDATA, processing instructions and doctypes add no record; their
// bytes lie inside the enclosing element's span. The EndOfText token's next is the text size, so
// the copy is completed before Build returns.
std::int32_t TreeBuilder::Build(std::int32_t offset) {
    const CXmlTokenizer scanner(text_);
    for (;;) {
        const NodeToken token = scanner.Scan(offset);
        offset = token.next;
        CopyUpTo(offset);
        switch (token.kind) {
        case NodeKind::Element:
            AddElement(token);
            break;
        case NodeKind::EndTag:
            EndElement(token);
            break;
        case NodeKind::Error:
            NoteError(token);
            break;
        case NodeKind::EndOfText:
            CloseOpenElementsAtEnd();
            return first_;
        default:
            break;
        }
    }
}

// The copy trails the scan by a few kilobytes, so it reads bytes the scan has just brought into
// the cache: the text is fetched from memory once, as it would not be by copying it whole first.
void TreeBuilder::CopyUpTo(std::int32_t offset) {
    constexpr std::int32_t kChunk = 32 * 1024;
    // For example, with nodes ending at 10000 and then 40000, nothing is copied at the first and
    // 40000 bytes at the second; the remainder goes when the end of the text is reached.
    if (offset - copied_ >= kChunk || offset == static_cast<std::int32_t>(text_.size())) {
        copy_.append(text_.data() + copied_, static_cast<std::size_t>(offset - copied_));
        copied_ = offset;
    }
}

void TreeBuilder::AddElement(const NodeToken& token) {
    const std::int32_t parent = Innermost();
    // The depth comes from the open stack: the root record's level plus the number of open
    // elements.
    const std::int32_t level = table_[root_].level + static_cast<std::int32_t>(open_.size());
    const std::int32_t element =
        table_.Add({token.start, token.length, token.length, 0, 0, level, parent, 0, 0, 0});
    AppendChild(parent, element);
    if (!first_) {
        first_ = element;
    }
    if (!token.emptyElement) {
        Push({element, token.nameEnd - token.nameBegin});
    }
}

// For "<a><b><c/></a>", at "</a>" the stack is [a, b] and match is 0. b becomes NotEnded and spans
// its start tag, c is moved up to follow b as a child of a, a is ended by this tag, and the stack
// empties.
void TreeBuilder::EndElement(const NodeToken& token) {
    const std::string_view name = text_.substr(token.nameBegin, token.nameEnd - token.nameBegin);
    if (!open_.empty() && Name(open_.back()) == name) {
        End(open_.back().element, token);
        Pop();
        return;
    }
    const std::int32_t match = FindOpen(name);
    // A stray end tag is skipped; the innermost open element, or the root record, gets BadContent.
    if (match < 0) {
        MarkError(ElementRecord::BadContent);
        Note([&] {
            return "No start tag for end tag '" + std::string(name) + "' at offset " +
                   std::to_string(token.start);
        });
        return;
    }
    // With 0 only the document gets IllFormed here; BadContent is gathered by CloseNotEnded
    // instead.
    MarkError(0);
    Note([&] {
        const OpenElement& innermost = open_.back();
        return "End tag '" + std::string(name) + "' at offset " +
               std::to_string(token.nameBegin - 1) + " does not match start tag '" +
               std::string(Name(innermost)) + "' at offset " +
               std::to_string(table_[innermost.element].start);
    });
    const std::int32_t matched = open_[match].element;
    CloseNotEnded(match + 1, matched, true);
    End(matched, token);
    // Pops down to and including the matched element.
    while (static_cast<std::int32_t>(open_.size()) > match) {
        Pop();
    }
}

// The bytes of an Error node add no record; the innermost open element takes BadContent.
void TreeBuilder::NoteError(const NodeToken& token) {
    MarkError(ElementRecord::BadContent);
    Note([&] { return token.Message(); });
}

// Elements still open at the end keep their children: the nesting as written is all there is to
// go by, and keeping it leaves a cut-off reply searchable.
void TreeBuilder::CloseOpenElementsAtEnd() {
    if (open_.empty()) {
        return;
    }
    MarkError(0);
    Note([&] {
        const OpenElement& innermost = open_.back();
        return "Element '" + std::string(Name(innermost)) + "' at offset " +
               std::to_string(table_[innermost.element].start) + " not ended";
    });
    // Nothing is moved and the stack is then dropped; any BadContent of the closed elements lands
    // on root_.
    CloseNotEnded(0, root_, false);
    open_.clear();
}

void TreeBuilder::MarkError(std::uint32_t innermostFlag) {
    // Record 0 gets IllFormed for any problem, even when root_ is another record.
    table_[0].flags |= ElementRecord::IllFormed;
    table_[Innermost()].flags |= innermostFlag;
}

void TreeBuilder::End(std::int32_t element, const NodeToken& endTag) {
    ElementRecord& record = table_[element];
    // From the start tag through the end tag's last byte: "<a>x</a>" at 0 with its end tag at 4
    // gives 4 + 4 - 0 = 8.
    record.length = endTag.start + endTag.length - record.start;
    record.endTagLength = endTag.length;
}

// Closes open_[from..] as not ended. Closing them innermost first, each handing its children and
// its BadContent to its parent, ends with all of them and their children in one flat run under
// `into`; building that run directly touches every child once instead of once per level.
void TreeBuilder::CloseNotEnded(std::size_t from, std::int32_t into, bool moveChildren) {
    bool badContent = false;
    for (std::size_t k = from; k < open_.size(); ++k) {
        const std::int32_t element = open_[k].element;
        ElementRecord& record = table_[element];
        record.flags |= ElementRecord::NotEnded;
        record.endTagLength = 0;
        // Without an end tag the element spans only its start tag, so its former content counts as
        // content of `into`.
        record.length = record.startTagLength;
        badContent = badContent || (record.flags & ElementRecord::BadContent);
        record.flags &= ~ElementRecord::BadContent;
        // Going outer to inner keeps MoveChildrenToEnd's precondition: open_[k+1] is the last
        // child of open_[k], and once those children move up it is the last child of `into`.
        if (moveChildren) {
            MoveChildrenToEnd(element, into);
        }
    }
    if (badContent) {
        table_[into].flags |= ElementRecord::BadContent;
    }
}

// `element` is the last child of `into`, so its children become its following siblings.
void TreeBuilder::MoveChildrenToEnd(std::int32_t element, std::int32_t into) {
    const std::int32_t first = std::exchange(table_[element].firstChild, 0);
    if (!first) {
        return;
    }
    for (std::int32_t child = first; child; child = table_[child].nextSibling) {
        table_[child].parent = into;
    }
    // The list head's previousSibling is the last child of `into`, which is `element`.
    ElementRecord& head = table_[table_[into].firstChild];
    const std::int32_t last = table_[first].previousSibling;
    table_[head.previousSibling].nextSibling = first;
    table_[first].previousSibling = head.previousSibling;
    // For children [w, e] of `into`, with e holding [x, y], this links e to x and points w at y,
    // giving w, e, x, y. y's nextSibling is already 0.
    head.previousSibling = last;
}

// `child` is new: its parent is set and it has no next sibling yet.
void TreeBuilder::AppendChild(std::int32_t parent, std::int32_t child) {
    ElementRecord& record = table_[child];
    ElementRecord& parentRecord = table_[parent];
    // A lone child points at itself, which closes the ring.
    if (!parentRecord.firstChild) {
        parentRecord.firstChild = child;
        record.previousSibling = child;
        return;
    }
    ElementRecord& head = table_[parentRecord.firstChild];
    table_[head.previousSibling].nextSibling = child;
    record.previousSibling = head.previousSibling;
    head.previousSibling = child;
}

std::int32_t TreeBuilder::FindOpen(std::string_view name) {
    // Counting starts at the first mismatch; from then on Push and Pop keep the counts current.
    if (!countingNames_) {
        countingNames_ = true;
        for (const auto& open : open_) {
            ++openNames_[Name(open)];
        }
    }
    if (!openNames_.contains(name)) {
        return -1;
    }
    // The nearest open element of that name is chosen: for [a, b, c], "</b>" gives 1.
    for (auto k = static_cast<std::int32_t>(open_.size()) - 1; k >= 0; --k) {
        if (Name(open_[k]) == name) {
            return k;
        }
    }
    return -1;
}

void TreeBuilder::Push(const OpenElement& open) {
    if (open_.size() == open_.capacity()) {
        // Grows the capacity 6, 18, 42 as the stack deepens.
        open_.reserve(2 * open_.size() + 6);
    }
    open_.push_back(open);
    if (countingNames_) {
        ++openNames_[Name(open)];
    }
}

void TreeBuilder::Pop() {
    if (countingNames_) {
        const auto it = openNames_.find(Name(open_.back()));
        // The innermost name was counted when it was pushed or when counting began, so find never
        // misses here.
        if (--it->second == 0) {
            openNames_.erase(it);
        }
    }
    open_.pop_back();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Loading and queries.

CXmlReader::CXmlReader() {
    // Record 0 exists from the start, so queries before any SetText read a cleared document
    // record.
    table_.Reset(8);
}

bool CXmlReader::SetText(const char* text) {
    return SetText(text ? std::string_view(text) : std::string_view());
}

bool CXmlReader::SetText(std::string_view text) {
    parent_ = element_ = child_ = 0;
    foundElement_ = false;
    text_.clear();
    // The table is reset so records of the previous text are not left behind.
    if (text.size() >= xml::kMaxTextSize) {
        table_.Reset(8);
        error_ = "Document too large";
        return false;
    }
    const auto size = static_cast<std::int32_t>(text.size());
    // For 6400 bytes this reserves 108 records; Add grows the table beyond that when needed.
    table_.Reset(size / 64 + 8);
    // The document record spans the whole text.
    table_[0].length = size;
    if (text.empty()) {
        error_ = "Empty document";
        return false;
    }
    text_.reserve(text.size());
    // text_ is empty here, so offsets in the records index text_ as well as `text`.
    TreeBuilder builder(text, text_, table_, 0);
    builder.Build(0);
    // Replaced only now: `text` may be a view of the error text.
    error_ = std::move(builder.Error());
    const std::int32_t root = table_[0].firstChild;
    // These messages replace the builder's first error; text outside the root element is not
    // checked.
    if (!root) {
        error_ = "No root element";
    } else if (table_[root].nextSibling) {
        error_ = "Root element has sibling";
    }
    return !(table_[0].flags & ElementRecord::IllFormed) && root && !table_[root].nextSibling;
}

// The element's own name: after the '<' and any whitespace, up to a lookup-name stop.
bool CXmlReader::NameMatches(std::int32_t element, std::string_view name) const {
    if (name.empty()) {
        return true;
    }
    const ElementRecord& record = table_[element];
    const std::string_view tag(text_.data() + record.start + 1, record.startTagLength - 1);
    std::size_t begin = 0;
    while (begin < tag.size() && IsIn(tag[begin], xml::kWhitespace)) {
        ++begin;
    }
    std::size_t end = begin;
    while (end < tag.size() && !IsIn(tag[end], xml::kLookupNameStop)) {
        ++end;
    }
    const std::string_view own = tag.substr(begin, end - begin);
    return name.starts_with(own) &&
           (name.size() == own.size() || IsIn(name[own.size()], xml::kSearchedNameStop));
}

std::int32_t CXmlReader::FindSibling(std::int32_t from, std::string_view name) const {
    for (std::int32_t element = from; element; element = table_[element].nextSibling) {
        if (NameMatches(element, name)) {
            return element;
        }
    }
    // 0 is never a child, so it serves as "not found".
    return 0;
}

bool CXmlReader::FindNext(std::string_view name) {
    if (text_.empty()) {
        return false;
    }
    // With no current element the search starts at the parent's first child; initially parent_ is
    // 0, so that is the first top-level element.
    const std::int32_t from = element_ ? table_[element_].nextSibling : table_[parent_].firstChild;
    const std::int32_t found = FindSibling(from, name);
    if (!found) {
        return false;
    }
    element_ = found;
    // The new element's children have not been searched yet.
    child_ = 0;
    foundElement_ = true;
    return true;
}

bool CXmlReader::FindChild(std::string_view name) {
    // FindNext with no name takes the first top-level element, and that is not undone when the
    // child search fails.
    if (!element_ && !FindNext()) {
        return false;
    }
    const std::int32_t from = child_ ? table_[child_].nextSibling : table_[element_].firstChild;
    const std::int32_t found = FindSibling(from, name);
    if (!found) {
        return false;
    }
    child_ = found;
    element_ = table_[found].parent;
    parent_ = table_[element_].parent;
    foundElement_ = true;
    return true;
}

bool CXmlReader::EnterChild() {
    if (!element_ || !foundElement_) {
        return false;
    }
    // When child_ is 0, element_ becomes 0, so the next FindNext starts at the first child of the
    // new parent.
    parent_ = element_;
    element_ = child_;
    child_ = 0;
    return true;
}

std::string CXmlReader::GetChildText() const {
    return child_ ? GetElementText(child_) : "";
}

std::string CXmlReader::GetElementText(std::int32_t element) const {
    if (element < 0 || element >= table_.Size()) {
        return {};
    }
    const ElementRecord& record = table_[element];
    // The document record has no end tag but is still allowed; childless elements closed by "/>"
    // or left not ended give "".
    if (record.firstChild || (element != 0 && record.endTagLength == 0)) {
        return {};
    }
    const std::int32_t begin = record.start + record.startTagLength;
    const std::int32_t end = record.start + record.length - record.endTagLength;
    if (end <= begin) {
        return {};
    }
    const std::string_view content(text_.data() + begin, static_cast<std::size_t>(end - begin));
    if (content.find('<') == std::string_view::npos) {
        return Unescape(content);
    }
    // Text nodes are unescaped, CDATA sections kept as they are; comments, processing
    // instructions and whitespace runs between them add nothing.
    constexpr std::int32_t kCDataOpening = 9;
    constexpr std::int32_t kCDataClosing = 3;
    const CXmlTokenizer scanner(text_);
    std::string out;
    for (std::int32_t offset = begin; offset < end;) {
        const NodeToken token = scanner.Scan(offset);
        // Clamped to the content end so no byte of the end tag is copied.
        const std::int32_t nodeEnd = std::min(token.start + token.length, end);
        // For "x &amp; <![CDATA[<y>]]>" the Text node gives "x & " and the CDATA node gives "<y>",
        // so the result is "x & <y>".
        if (token.kind == NodeKind::Text) {
            out += Unescape(content.substr(token.start - begin, nodeEnd - token.start));
        } else if (token.kind == NodeKind::CData) {
            const std::int32_t inner = token.start + kCDataOpening;
            const std::int32_t innerEnd = std::min(token.start + token.length - kCDataClosing, end);
            if (innerEnd > inner) {
                out.append(text_, inner, innerEnd - inner);
            }
        }
        offset = token.next;
    }
    return out;
}

std::string CXmlReader::Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        // DecodeReference consumes the whole reference, or just the '&': "a&lt;b&c" becomes
        // "a<b&c".
        i = amp + DecodeReference(text.substr(amp), out);
    }
    return out;
}

std::string CXmlReader::Unescape(const char* text, std::int64_t length) {
    if (!text) {
        return {};
    }
    // Any negative length reads up to the terminating zero.
    return Unescape(length < 0 ? std::string_view(text)
                               : std::string_view(text, static_cast<std::size_t>(length)));
}

} // namespace brelox
