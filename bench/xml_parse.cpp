// Parses a generated document of about 20 MB and one of about 2 MB with CXmlReader and with
// pugixml's default parse, side by side, and compares their throughput on the large one.
#include "bench_support.h"
#include "net/xml_reader.h"

#include <algorithm>
#include <cstdio>
#include <pugixml.hpp>
#include <string>

namespace {

using brelox::bench::Clock;
using brelox::bench::Seconds;

constexpr std::size_t kLargeBytes = 20'000'000;
constexpr std::size_t kSmallBytes = 2'000'000;
constexpr int kRepetitions = 5;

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

struct Result {
    double readerSeconds = 1e9;
    double pugiSeconds = 1e9;
    bool ok = true;
};

// Best of a few runs for each reader, the two taking turns. Each reader object is loaded again
// for every run, so the best run measures parsing into memory the process already holds; a fresh
// object would also time the kernel handing out and clearing new pages, which on the large
// document only (the allocator keeps the small one's memory) hides how the parsing itself grows.
Result Measure(const std::string& doc) {
    Result result;
    brelox::CXmlReader reader;
    pugi::xml_document document;
    for (int run = 0; run < kRepetitions; ++run) {
        auto start = Clock::now();
        result.ok = reader.SetText(doc) && result.ok;
        result.readerSeconds = std::min(result.readerSeconds, Seconds(Clock::now() - start));

        start = Clock::now();
        result.ok = document.load_buffer(doc.data(), doc.size()) && result.ok;
        result.pugiSeconds = std::min(result.pugiSeconds, Seconds(Clock::now() - start));
    }
    const auto readerElements = static_cast<std::size_t>(reader.ElementCount() - 1);
    const std::size_t pugiElements = CountElements(document);
    if (readerElements != pugiElements) {
        std::printf("element counts differ: CXmlReader %zu, pugixml %zu\n", readerElements,
                    pugiElements);
        result.ok = false;
    }
    return result;
}

double MegabytesPerSecond(std::size_t bytes, double seconds) {
    return bytes / 1e6 / seconds;
}

} // namespace

int main() {
    const std::string large = MakeDocument(kLargeBytes);
    const std::string small = MakeDocument(kSmallBytes);
    const Result largeResult = Measure(large);
    const Result smallResult = Measure(small);

    std::printf("large document: %.1f MB\n", large.size() / 1e6);
    std::printf("small document: %.1f MB\n", small.size() / 1e6);
    std::printf("CXmlReader large: %.1f MB/s\n",
                MegabytesPerSecond(large.size(), largeResult.readerSeconds));
    std::printf("pugixml large: %.1f MB/s\n",
                MegabytesPerSecond(large.size(), largeResult.pugiSeconds));
    std::printf("CXmlReader small: %.1f MB/s\n",
                MegabytesPerSecond(small.size(), smallResult.readerSeconds));
    std::printf("pugixml small: %.1f MB/s\n",
                MegabytesPerSecond(small.size(), smallResult.pugiSeconds));
    std::printf("CXmlReader growth, large time / small time: %.2f (sizes %.2f)\n",
                largeResult.readerSeconds / smallResult.readerSeconds,
                static_cast<double>(large.size()) / small.size());
    std::printf("ratio: %.3f\n", largeResult.pugiSeconds / largeResult.readerSeconds);
    return largeResult.ok && smallResult.ok ? 0 : 1;
}
