#pragma once

#include <span>
#include <string>
#include <vector>

namespace brelox {

// The rules the add-file dialog applies to the paths the user typed, kept free of windows so that
// they can be checked on their own. Paths are UTF-8 with '/' separators.

// Where a converted file may be written: an absolute path that names no existing directory, ends
// in a file name (not in '/'), and whose directory exists. The file itself need not exist.
bool IsValidOutputPath(const std::string& path);

// The input to convert: an existing file system object that is not a directory.
bool IsConvertibleInput(const std::string& path);

// The extension of the path's last component, dot included, as the system's path functions have
// always read it: from the last '.' to the end; empty when the component has no '.' or when a
// space follows the last '.'. ".profile" is all extension.
std::string PathExtension(const std::string& path);

// The path with `extension` appended unless it already ends in it, compared without regard to
// case. An extension already there stays: "clip.avi" becomes "clip.avi.mp4". An empty
// `extension` leaves the path as it is.
std::string CompleteExtension(const std::string& path, const std::string& extension);

// True when both paths lead to one existing file, by whatever spelling or link.
bool NameSameFile(const std::string& first, const std::string& second);

// True when the two paths name one file, existing or not: the same file by device and inode, or
// the same place once "." and ".." parts, doubled separators and the links of the folders on the
// way are resolved. Two tasks writing one output, or one writing over another's input, would
// leave one file where the user expects two.
bool NameSamePlace(const std::string& first, const std::string& second);

// True when `path` names the same place as one of `taken`.
bool CollidesWithAny(const std::string& path, const std::vector<std::string>& taken);

// The output offered for `input` before the user names one: the input's folder (or `folder`,
// when given), its name without its extension, then `extension`; " (2)", " (3)", ... go before
// the extension until the name is neither an existing file (nor a dangling link) nor the input,
// nor one of `taken`. Empty when `input` has no file name to build on.
std::string ProposeOutputPath(const std::string& input, const std::string& extension,
                              const std::vector<std::string>& taken,
                              const std::string& folder = {});

// One output for each of `inputs`, in order, as ProposeOutputPath gives them, none the same as
// another, as one of `inputs` or as one of `taken`. An input without a file name gets "".
std::vector<std::string> ProposeOutputPaths(const std::vector<std::string>& inputs,
                                            const std::string& extension,
                                            std::vector<std::string> taken,
                                            const std::string& folder = {});

// Whether a file of this name is a video or sound a folder offers for converting, by its
// extension, without regard to case.
bool IsMediaFileName(const std::string& name);

// The extensions IsMediaFileName knows, each with its dot, in lower case and in order.
std::span<const char* const> MediaFileExtensions();

} // namespace brelox
