// Parses a generated document of about 20 MB and one of about 2 MB with CXmlReader and with
// pugixml's default parse, side by side, and compares their throughput on the large one.
#include "bench_support.h"
#include "net/xml_reader.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <pugixml.hpp>
#include <string>

namespace {

using brelox::bench::Clock;
using brelox::bench::Seconds;

constexpr std::size_t kLargeBytes = 20'000'000;
constexpr std::size_t kSmallBytes = 2'000'000;
constexpr int kRepetitions = 7;

void AppendVideo(std::string& doc, int section, int video) {
    const std::string id = std::to_string(section) + "-" + std::to_string(video);
    doc += "    <video id=\"" + id + "\" format=\"mp4\" width=\"640\" height=\"480\">\n";
    doc += "      <title>Clip " + id + " &amp; friends &lt;live&gt;</title>\n";
    doc += "      <url>http://example.com/watch?v=" + id + "&amp;fmt=18</url>\n";
    doc += "      <description lang='en'>Caf&#233; &#x65E5; &quot;" + id +
           "&quot; recorded on stage, with &apos;extras&apos;.</description>\n";
    doc += "      <tags><tag>music</tag><tag>live</tag><tag rank=\"" + std::to_string(video) +
           "\">top</tag></tags>\n";
    doc += "      <thumbnail src=\"/img/" + id + ".jpg\"/>\n";
    doc += "      <!-- source " + id + " -->\n";
    doc += "    </video>\n";
}

// Sections of videos, each with attributes, nested elements and text with entities.
std::string MakeDocument(std::size_t bytes) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog version=\"2\">\n";
    for (int section = 0; doc.size() < bytes; ++section) {
        doc += "  <section id=\"" + std::to_string(section) + "\" name=\"Section &#" +
               std::to_string(65 + section % 26) + ";\">\n";
        for (int video = 0; video < 10; ++video) {
            AppendVideo(doc, section, video);
        }
        doc += "  </section>\n";
    }
    doc += "</catalog>\n";
    return doc;
}

std::size_t CountElements(const pugi::xml_node& node) {
    std::size_t count = 0;
    for (const auto& child : node.children()) {
        if (child.type() == pugi::node_element) {
            count += 1 + CountElements(child);
        }
    }
    return count;
}

struct Timing {
    double large = 1e9;
    double small = 1e9;
};

// Best of a few runs. The two sizes take turns, so that no run starts with its own previous run
// still in the cache: back to back, the small document and its index stay in the last-level cache
// while the large one's cannot, and the growth would compare cache sizes rather than parsing.
// Each reader object is loaded again for every run, so the runs measure parsing into memory the
// process already holds, not the kernel handing out fresh pages; one reader's runs all come
// before the other's, whose allocations would otherwise decide what is cached.
template <class Load> Timing BestOfTurns(Load loadLarge, Load loadSmall, bool& ok) {
    Timing best;
    for (int run = 0; run < kRepetitions; ++run) {
        auto start = Clock::now();
        ok = loadLarge() && ok;
        best.large = std::min(best.large, Seconds(Clock::now() - start));
        start = Clock::now();
        ok = loadSmall() && ok;
        best.small = std::min(best.small, Seconds(Clock::now() - start));
    }
    return best;
}

std::function<bool()> ReaderLoad(brelox::CXmlReader& reader, const std::string& doc) {
    return [&reader, &doc] { return reader.SetText(doc); };
}

std::function<bool()> PugiLoad(pugi::xml_document& document, const std::string& doc) {
    return [&document, &doc] {
        return static_cast<bool>(document.load_buffer(doc.data(), doc.size()));
    };
}

bool SameElementCount(const brelox::CXmlReader& reader, const pugi::xml_document& document) {
    const auto readerElements = static_cast<std::size_t>(reader.ElementCount() - 1);
    const std::size_t pugiElements = CountElements(document);
    if (readerElements != pugiElements) {
        std::printf("element counts differ: CXmlReader %zu, pugixml %zu\n", readerElements,
                    pugiElements);
    }
    return readerElements == pugiElements;
}

double MegabytesPerSecond(std::size_t bytes, double seconds) {
    return bytes / 1e6 / seconds;
}

} // namespace

int main() {
    const std::string large = MakeDocument(kLargeBytes);
    const std::string small = MakeDocument(kSmallBytes);
    bool ok = true;
    brelox::CXmlReader readerLarge, readerSmall;
    const Timing reader =
        BestOfTurns(ReaderLoad(readerLarge, large), ReaderLoad(readerSmall, small), ok);
    pugi::xml_document pugiLarge, pugiSmall;
    const Timing pugi = BestOfTurns(PugiLoad(pugiLarge, large), PugiLoad(pugiSmall, small), ok);
    ok = SameElementCount(readerLarge, pugiLarge) && SameElementCount(readerSmall, pugiSmall) && ok;

    std::printf("large document: %.1f MB\n", large.size() / 1e6);
    std::printf("small document: %.1f MB\n", small.size() / 1e6);
    std::printf("CXmlReader large: %.1f MB/s\n", MegabytesPerSecond(large.size(), reader.large));
    std::printf("pugixml large: %.1f MB/s\n", MegabytesPerSecond(large.size(), pugi.large));
    std::printf("CXmlReader small: %.1f MB/s\n", MegabytesPerSecond(small.size(), reader.small));
    std::printf("pugixml small: %.1f MB/s\n", MegabytesPerSecond(small.size(), pugi.small));
    std::printf("CXmlReader growth, large time / small time: %.2f (sizes %.2f)\n",
                reader.large / reader.small, static_cast<double>(large.size()) / small.size());
    std::printf("ratio: %.3f\n", pugi.large / reader.large);
    return ok ? 0 : 1;
}
