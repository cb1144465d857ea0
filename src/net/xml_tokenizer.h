#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

// Text is UTF-8: every byte of a multi-byte sequence is 0x80 or above, so none is ever taken for
// markup and the scans below step over single bytes without looking for lead bytes.
//
// The tokenizer lives in this header so that the tree builder's loop can inline it.

namespace brelox {

// Bit values, so that a set of kinds can be tested with a mask; Error and EndOfText are outside
// every mask.
enum class NodeKind : std::int32_t {
    EndTag = 0,
    Element = 1,
    Text = 2,
    Whitespace = 4,
    CData = 8,
    ProcessingInstruction = 16,
    Comment = 32,
    Doctype = 64,
    Error = -1,
    EndOfText = -2,
};

// One node of the text as the tokenizer sees it. Offsets index the scanned text.
struct NodeToken {
    NodeKind kind = NodeKind::EndOfText;
    std::int32_t start = 0;
    // Bytes of the node, terminator included.
    std::int32_t length = 0;
    bool emptyElement = false;
    // The name of a start tag, end tag or processing instruction: [nameBegin, nameEnd).
    std::int32_t nameBegin = 0;
    std::int32_t nameEnd = 0;
    // Error only: the word and offset of "Incorrect %s at offset %d", or for a node cut off by
    // the end of the text, of "%s at offset %d unterminated".
    const char* errorWord = nullptr;
    std::int32_t errorOffset = 0;
    bool unterminated = false;
    std::int32_t next = 0;

    // The message of an Error node.
    std::string Message() const {
        const std::string word = errorWord ? errorWord : "tag";
        const std::string at = " at offset " + std::to_string(errorOffset);
        return unterminated ? word + at + " unterminated" : "Incorrect " + word + at;
    }
};

namespace xml {

// Offsets are 32-bit; half the range leaves room for the small sums taken past an offset.
inline constexpr std::size_t kMaxTextSize = std::numeric_limits<std::int32_t>::max() / 2;
inline constexpr std::int32_t kUnterminated = -1;

inline constexpr std::uint8_t kWhitespace = 1;
inline constexpr std::uint8_t kTagNameStop = 2;
inline constexpr std::uint8_t kLookupNameStop = 4;
inline constexpr std::uint8_t kEmptyTagGuard = 8;
inline constexpr std::uint8_t kSearchedNameStop = 16;
inline constexpr std::uint8_t kNameStart = 32;
inline constexpr std::uint8_t kTagStop = 64;
inline constexpr std::uint8_t kLessThan = 128;

inline constexpr std::array<std::uint8_t, 256> MakeCharacterClasses() {
    std::array<std::uint8_t, 256> classes{};
    const auto mark = [&classes](std::string_view chars, std::uint8_t set) {
        for (const char c : chars) {
            classes[static_cast<unsigned char>(c)] |= set;
        }
    };
    mark(" \t\n\r", kWhitespace);
    mark(" \t\n\r/>", kTagNameStop);
    mark(" \t\n\r<>=\\/?!", kLookupNameStop);
    mark(" \t\n\r'\"", kEmptyTagGuard);
    mark(" =/[]", kSearchedNameStop);
    mark(">\"'", kTagStop);
    mark("<", kLessThan);
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c > 'z') {
            classes[c] |= kNameStart;
        }
    }
    return classes;
}

inline constexpr std::array<std::uint8_t, 256> kCharacterClasses = MakeCharacterClasses();

inline bool IsIn(char c, std::uint8_t set) {
    return (kCharacterClasses[static_cast<unsigned char>(c)] & set) != 0;
}

// What the bytes right after a '<' announce: the node kind, how its end is found, where the search
// for that end starts, and for an Error the word of its message.
enum class Quoting { None, Attribute, Declaration };

struct Piece {
    NodeKind kind = NodeKind::Error;
    std::string_view terminator = ">";
    Quoting quoting = Quoting::Attribute;
    std::int32_t searchFrom = 0;
    const char* errorWord = nullptr;
    bool opensDoctype = false;
};

class CXmlTokenizer {
public:
    explicit CXmlTokenizer(std::string_view text)
        : text_(text.data()),
          size_(static_cast<std::int32_t>(std::min(text.size(), kMaxTextSize))) {}

    NodeToken Scan(std::int32_t offset) const;

private:
    int At(std::int32_t i) const { return i < size_ ? static_cast<unsigned char>(text_[i]) : -1; }
    std::int32_t Find(std::int32_t from, char c) const;
    std::int32_t NameEnd(std::int32_t from) const;

    void ScanCharacterData(NodeToken& token) const;
    void ScanMarkup(NodeToken& token) const;
    void ScanStartTag(NodeToken& token) const;
    void ScanEndTag(NodeToken& token) const;
    void ScanOtherMarkup(NodeToken& token) const;
    void SetUnterminated(NodeToken& token, NodeKind kind) const;
    Piece Classify(std::int32_t lt, bool inDoctype) const;
    Piece ClassifyBang(std::int32_t lt, bool inDoctype) const;
    std::int32_t FindEnd(const Piece& piece) const;
    std::int32_t FindTerminator(std::int32_t from, std::string_view terminator) const;
    std::int32_t FindTagEnd(std::int32_t from, bool isError) const;
    bool FollowsEquals(std::int32_t i) const;
    std::int32_t FindEither(std::int32_t from, char a, char b) const;
    std::int32_t FindDeclarationEnd(std::int32_t from) const;
    std::int32_t FindDoctypeEnd(std::int32_t from, NodeToken& token) const;
    bool IsEmptyElementEnd(const NodeToken& token, std::int32_t gt) const;

    const char* text_;
    std::int32_t size_;
};

inline const char* UnterminatedWord(NodeKind kind) {
    switch (kind) {
    case NodeKind::EndTag:
        return "Element end tag";
    case NodeKind::Element:
        return "Element tag";
    case NodeKind::CData:
        return "CDATA Section";
    case NodeKind::ProcessingInstruction:
        return "Processing instruction";
    case NodeKind::Comment:
        return "Comment";
    case NodeKind::Doctype:
        return "Doctype";
    default:
        return "tag";
    }
}

inline std::int32_t CXmlTokenizer::Find(std::int32_t from, char c) const {
    if (from >= size_) {
        return kUnterminated;
    }
    const void* found = std::memchr(text_ + from, c, static_cast<std::size_t>(size_ - from));
    return found ? static_cast<std::int32_t>(static_cast<const char*>(found) - text_)
                 : kUnterminated;
}

inline std::int32_t CXmlTokenizer::NameEnd(std::int32_t from) const {
    while (from < size_ && !IsIn(text_[from], kTagNameStop)) {
        ++from;
    }
    return from;
}

inline NodeToken CXmlTokenizer::Scan(std::int32_t offset) const {
    NodeToken token;
    token.start = offset;
    if (offset < 0 || offset >= size_) {
        token.next = std::max(offset, size_);
        return token;
    }
    if (text_[offset] == '<') {
        ScanMarkup(token);
    } else {
        ScanCharacterData(token);
    }
    token.next = token.start + token.length;
    return token;
}

inline void CXmlTokenizer::ScanCharacterData(NodeToken& token) const {
    std::int32_t i = token.start;
    while (i < size_ && IsIn(text_[i], kWhitespace)) {
        ++i;
    }
    token.kind = NodeKind::Whitespace;
    if (i < size_ && text_[i] != '<') {
        token.kind = NodeKind::Text;
        i = Find(i, '<');
        if (i == kUnterminated) {
            i = size_;
        }
    }
    token.length = i - token.start;
}

// Start and end tags, nearly every node of a document, take a short way.
inline void CXmlTokenizer::ScanMarkup(NodeToken& token) const {
    const int c = At(token.start + 1);
    if (c >= 0 && IsIn(static_cast<char>(c), kNameStart)) {
        ScanStartTag(token);
    } else if (c == '/') {
        ScanEndTag(token);
    } else {
        ScanOtherMarkup(token);
    }
}

inline void CXmlTokenizer::ScanStartTag(NodeToken& token) const {
    token.kind = NodeKind::Element;
    token.nameBegin = token.start + 1;
    token.nameEnd = NameEnd(token.nameBegin);
    const std::int32_t end = FindTagEnd(token.nameBegin, false);
    if (end == kUnterminated) {
        SetUnterminated(token, NodeKind::Element);
        return;
    }
    token.length = end - token.start;
    token.emptyElement = IsEmptyElementEnd(token, end - 1);
}

inline void CXmlTokenizer::ScanEndTag(NodeToken& token) const {
    token.kind = NodeKind::EndTag;
    token.nameBegin = token.start + 2;
    token.nameEnd = NameEnd(token.nameBegin);
    const std::int32_t gt = Find(token.nameEnd, '>');
    if (gt == kUnterminated) {
        SetUnterminated(token, NodeKind::EndTag);
        return;
    }
    token.length = gt + 1 - token.start;
}

inline void CXmlTokenizer::ScanOtherMarkup(NodeToken& token) const {
    const std::int32_t lt = token.start;
    const Piece piece = Classify(lt, false);
    token.kind = piece.kind;
    if (piece.errorWord) {
        token.errorWord = piece.errorWord;
        token.errorOffset = lt;
    }
    if (piece.kind == NodeKind::ProcessingInstruction) {
        token.nameBegin = piece.searchFrom;
        token.nameEnd = NameEnd(piece.searchFrom);
    }
    const std::int32_t end =
        piece.opensDoctype ? FindDoctypeEnd(piece.searchFrom, token) : FindEnd(piece);
    if (end == kUnterminated) {
        SetUnterminated(token, piece.kind);
        return;
    }
    token.length = end - lt;
}

inline void CXmlTokenizer::SetUnterminated(NodeToken& token, NodeKind kind) const {
    token.errorWord = UnterminatedWord(kind);
    token.errorOffset = token.start;
    token.unterminated = true;
    token.kind = NodeKind::Error;
    token.length = size_ - token.start;
}

inline Piece CXmlTokenizer::Classify(std::int32_t lt, bool inDoctype) const {
    Piece piece;
    piece.searchFrom = lt + 1;
    const int c = At(lt + 1);
    if (c == -1) {
        return piece;
    }
    if (IsIn(static_cast<char>(c), kNameStart)) {
        piece.kind = NodeKind::Element;
    } else if (c == '/') {
        piece = {NodeKind::EndTag, ">", Quoting::None, lt + 2};
    } else if (c == '?') {
        piece = {NodeKind::ProcessingInstruction, "?>", Quoting::None, lt + 2};
    } else if (c == '!') {
        piece = ClassifyBang(lt, inDoctype);
    } else {
        piece.errorWord = "tag name character";
    }
    return piece;
}

inline Piece CXmlTokenizer::ClassifyBang(std::int32_t lt, bool inDoctype) const {
    Piece piece;
    piece.searchFrom = lt + 1;
    const int c = At(lt + 2);
    if (c == -1) {
        return piece;
    }
    if (c == '-') {
        if (At(lt + 3) == '-') {
            return {NodeKind::Comment, "-->", Quoting::None, lt + 4};
        }
        piece.errorWord = "comment tag";
    } else if (c == '[' && !inDoctype) {
        if (At(lt + 3) == 'C') {
            return {NodeKind::CData, "]]>", Quoting::None, lt + 4};
        }
        piece.errorWord = "tag";
    } else if (c == 'D' && !inDoctype) {
        return {NodeKind::Doctype, ">", Quoting::Declaration, lt + 3, nullptr, true};
    } else if (c == 'E' || c == 'A' || c == 'N') {
        return {NodeKind::Doctype, ">", Quoting::Declaration, lt + 3};
    } else {
        piece.errorWord = "! tag";
    }
    return piece;
}

inline std::int32_t CXmlTokenizer::FindEnd(const Piece& piece) const {
    switch (piece.quoting) {
    case Quoting::Attribute:
        return FindTagEnd(piece.searchFrom, piece.kind == NodeKind::Error);
    case Quoting::Declaration:
        return FindDeclarationEnd(piece.searchFrom);
    case Quoting::None:
        break;
    }
    return FindTerminator(piece.searchFrom, piece.terminator);
}

// The first '>' at or after `from` that the rest of the terminator precedes; the rest may overlap
// the opening, which makes "<!-->" a whole comment.
inline std::int32_t CXmlTokenizer::FindTerminator(std::int32_t from,
                                                  std::string_view terminator) const {
    const std::string_view rest = terminator.substr(0, terminator.size() - 1);
    const auto restSize = static_cast<std::int32_t>(rest.size());
    for (std::int32_t gt = Find(from, '>'); gt != kUnterminated; gt = Find(gt + 1, '>')) {
        if (gt >= restSize && std::string_view(text_ + gt - restSize, rest.size()) == rest) {
            return gt + 1;
        }
    }
    return kUnterminated;
}

// A quote opens a value only when the last byte before it, whitespace aside, is '='; elsewhere it
// is an ordinary byte. An Error node also stops before the next '<' so that scanning resumes there.
inline std::int32_t CXmlTokenizer::FindTagEnd(std::int32_t from, bool isError) const {
    const std::uint8_t stops = isError ? kTagStop | kLessThan : kTagStop;
    for (std::int32_t i = from; i < size_; ++i) {
        while (i < size_ && !IsIn(text_[i], stops)) {
            ++i;
        }
        if (i == size_) {
            break;
        }
        const char c = text_[i];
        if (c == '>') {
            return i + 1;
        }
        if (c == '<') {
            return i;
        }
        if (FollowsEquals(i)) {
            i = isError ? FindEither(i + 1, c, '<') : Find(i + 1, c);
            if (i == kUnterminated) {
                break;
            }
            if (text_[i] == '<') {
                return i;
            }
        }
    }
    return kUnterminated;
}

// The byte at `i` follows a '=', with nothing but whitespace between; the '<' that opens every
// tag bounds the look back.
inline bool CXmlTokenizer::FollowsEquals(std::int32_t i) const {
    do {
        --i;
    } while (i > 0 && IsIn(text_[i], kWhitespace));
    return i >= 0 && text_[i] == '=';
}

inline std::int32_t CXmlTokenizer::FindEither(std::int32_t from, char a, char b) const {
    for (std::int32_t i = from; i < size_; ++i) {
        if (text_[i] == a || text_[i] == b) {
            return i;
        }
    }
    return kUnterminated;
}

// Every quote outside a string quoted with the other one opens or closes a string.
inline std::int32_t CXmlTokenizer::FindDeclarationEnd(std::int32_t from) const {
    char quote = 0;
    for (std::int32_t i = from; i < size_; ++i) {
        const char c = text_[i];
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return kUnterminated;
}

// Inner markup (declarations, comments, processing instructions) is read piece by piece; the
// first error inside turns the whole doctype into an Error node carrying that message.
inline std::int32_t CXmlTokenizer::FindDoctypeEnd(std::int32_t from, NodeToken& token) const {
    char quote = 0;
    for (std::int32_t i = from; i < size_; ++i) {
        const char c = text_[i];
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        } else if (c == '<') {
            const Piece inner = Classify(i, true);
            if (inner.errorWord && token.kind != NodeKind::Error) {
                token.kind = NodeKind::Error;
                token.errorWord = inner.errorWord;
                token.errorOffset = i;
            }
            const std::int32_t end = FindEnd(inner);
            if (end == kUnterminated) {
                return kUnterminated;
            }
            i = end - 1;
        }
    }
    return kUnterminated;
}

// "/>" closes the element when the slash directly follows the name or follows whitespace or a
// quote; after an unquoted attribute value the slash belongs to the value.
inline bool CXmlTokenizer::IsEmptyElementEnd(const NodeToken& token, std::int32_t gt) const {
    const std::int32_t slash = gt - 1;
    if (slash <= token.start || text_[slash] != '/') {
        return false;
    }
    return slash == token.nameEnd || IsIn(text_[slash - 1], kEmptyTagGuard);
}

} // namespace xml

// Scans the node that begins at `offset` (at or past the end: EndOfText).
inline NodeToken ScanNode(std::string_view text, std::int32_t offset) {
    return xml::CXmlTokenizer(text).Scan(offset);
}

} // namespace brelox
