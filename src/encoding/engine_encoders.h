#pragma once

#include "model/advanced_options.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brelox {

class CWakeEvent;

// The names the engine takes for an encoder, from its answer to "-hide_banner -encoders": one line
// per encoder after the dashed line, its capability letters and then its name; a format whose
// encoder has another name counts by the format's name too.
std::set<std::string> ParseEncoderNames(std::string_view listing);

// Whether `arguments` (a split command line) name an encoder, other than "copy".
bool NamesEncoders(const std::vector<std::string>& arguments);

// Why the engine cannot carry out `arguments` (a split command line) with the encoders it has,
// or the empty text when nothing stands in the way that can be known before it starts.
std::string CheckEngineCanEncode(const std::vector<std::string>& arguments,
                                 const std::set<std::string>& encoders);

// The first encoder that `arguments` (a split command line) name and `encoders` lacks; empty when
// the engine has every one of them.
std::string MissingEncoder(const std::vector<std::string>& arguments,
                           const std::set<std::string>& encoders);

// The first encoder that a task of `profileName` with `options` needs and `encoders` lacks.
std::string MissingEncoderFor(const std::string& profileName, const AdvancedOptions& options,
                              const std::set<std::string>& encoders);

// The encoders an engine offers, asked once per engine when first needed and kept.
class CEngineEncoders {
public:
    // nullptr when the engine could not tell (it did not start, failed, or `wake` ended the
    // wait); it is asked again next time.
    const std::set<std::string>* For(const std::string& enginePath, CWakeEvent* wake);

private:
    std::string enginePath_;
    std::set<std::string> names_;
    bool known_ = false;
};

} // namespace brelox
