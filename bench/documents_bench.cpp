// The JSON helpers and the XML wrapper against the parser libraries they sit on, in the same
// run on the same data:
//   a JsonSdk getter on a 20 MiB text against json::parse + find;
//   JsonHelper::CreateJsonRootHandle (and its release) against json::parse (and the free);
//   N AddStringPairsToJsonString calls in a row, each on the text the last returned, against
//     building the same object once and dumping it once, at 1k, 4k and 16k members (keys in
//     ascending order, as a caller numbering its members writes them), and the time per member
//     at 4k and 16k against that at 1k: 1 when the calls grow linearly; the growth exponent is
//     1 + log(ratio) / log(size ratio);
//   a chain built with AppendNode, each new element appended below the last, against the
//     parser's InsertEndChild, at 2k, 8k and 32k levels (the teardown is not timed);
//   Parse and LoadFile into a document that already holds a tree, and Print of a document read
//     that way, against the parser's own calls on its own document, 32 MiB of XML.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tinyxml2.h>

#include "bench.h"
#include "tolvar/documents/json_helper.h"
#include "tolvar/documents/json_sdk.h"
#include "tolvar/documents/xml_document.h"

using json = nlohmann::json;

namespace {

// ---- JSON ------------------------------------------------------------------------------------
// About 20 MiB: rows of records with strings, numbers and a nested array, and the key looked up.
const std::string& BigJson() {
    static const std::string text = [] {
        std::string out = "{\"rows\":[";
        char row[256];
        for (int i = 0; out.size() < (20u << 20); ++i) {
            std::snprintf(row, sizeof row,
                          "%s{\"id\":%d,\"name\":\"printer-%d\",\"model\":\"Model \\\"X\\\" %d\",\"ratio\":%d.%03d,"
                          "\"on\":%s,\"tags\":[\"a\",\"b\",%d]}",
                          i ? "," : "", i, i, i % 97, i % 13, i % 1000, i % 2 ? "true" : "false", i);
            out += row;
        }
        out += "],\"zlast\":\"found\"}";
        return out;
    }();
    return text;
}

std::string Key(int64_t i) {
    char key[16];
    std::snprintf(key, sizeof key, "k%06lld", static_cast<long long>(i));
    return key;
}

// ---- XML -------------------------------------------------------------------------------------
const std::string& BigXml() {
    static const std::string text = [] {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vendors>\n";
        char item[512];
        for (int i = 0; out.size() < (32u << 20); ++i) {
            std::snprintf(item, sizeof item,
                          "  <vendor name=\"vendor-%d\" id=\"%d\">\n    <dll path=\"lib\\vendor%d.dll\" arch=\"x64\"/>\n"
                          "    <model>Model %d</model>\n    <!-- note %d -->\n    <options><o k=\"a\">1</o><o k=\"b\">%d</o>"
                          "</options>\n  </vendor>\n",
                          i, i, i, i % 211, i, i);
            out += item;
        }
        out += "</vendors>\n";
        return out;
    }();
    return text;
}

const std::string& XmlFile() {
    static const std::string path = [] {
        char folder[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        std::string p = std::string(folder) + "tolvar_documents_bench.xml";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(BigXml().data(), 1, BigXml().size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

// Frees a chain level by level from the bottom, so the parser's recursive delete stays shallow.
void FreeChain(tinyxml2::XMLElement* deepest) {
    while (deepest && deepest->Parent() && deepest->Parent()->ToElement()) {
        tinyxml2::XMLElement* parent = deepest->Parent()->ToElement();
        parent->DeleteChild(deepest);
        deepest = parent;
    }
}

}  // namespace

void RegisterBenchmarks() {
    const auto ms = [](bench::Benchmark* b) { b->Unit(benchmark::kMillisecond); };

    bench::Compare(
        "JsonSdk::GetJsonStringValueByKey/20MiB",
        [](benchmark::State& state) {
            const std::string& text = BigJson();
            JsonSdk sdk;
            for (auto _ : state) {
                std::string value;
                if (!sdk.GetJsonStringValueByKey(text, "zlast", value)) state.SkipWithError("not found");
                benchmark::DoNotOptimize(value.data());
            }
        },
        "json::parse+find/20MiB",
        [](benchmark::State& state) {
            const std::string& text = BigJson();
            for (auto _ : state) {
                const json root = json::parse(text);
                std::string value = root.find("zlast")->get<std::string>();
                benchmark::DoNotOptimize(value.data());
            }
        },
        ms);

    bench::Compare(
        "JsonHelper::CreateJsonRootHandle/20MiB",
        [](benchmark::State& state) {
            const std::string& text = BigJson();
            for (auto _ : state) {
                JsonHelper helper;
                if (!helper.CreateJsonRootHandle(text.c_str())) state.SkipWithError("not loaded");
                helper.ReleaseJsonRootHandle();
            }
        },
        "json::parse/20MiB",
        [](benchmark::State& state) {
            const std::string& text = BigJson();
            for (auto _ : state) {
                json* root = new json(json::parse(text));
                benchmark::DoNotOptimize(root);
                delete root;
            }
        },
        ms);

    const std::vector<int64_t> members = {1000, 4000, 16000};
    bench::Compare(
        "JsonSdk::AddStringPairsToJsonString-xN",
        [](benchmark::State& state) {
            const int64_t n = state.range(0);
            std::vector<std::string> keys;
            for (int64_t i = 0; i < n; ++i) keys.push_back(Key(i));
            JsonSdk sdk;
            for (auto _ : state) {
                std::string text;
                for (int64_t i = 0; i < n; ++i) sdk.AddStringPairsToJsonString(text, {keys[i], "value-" + keys[i]});
                benchmark::DoNotOptimize(text.data());
            }
        },
        "json-build+dump-once",
        [](benchmark::State& state) {
            const int64_t n = state.range(0);
            std::vector<std::string> keys;
            for (int64_t i = 0; i < n; ++i) keys.push_back(Key(i));
            for (auto _ : state) {
                json doc;
                for (int64_t i = 0; i < n; ++i) doc[keys[i]] = "value-" + keys[i];
                std::string text = doc.dump(-1, ' ', false, json::error_handler_t::strict);
                benchmark::DoNotOptimize(text.data());
            }
        },
        ms, members);
    for (int64_t n : {4000, 16000}) {
        bench::ComparePerUnit("JsonSdk::AddStringPairsToJsonString-xN/" + std::to_string(n), static_cast<double>(n),
                              "JsonSdk::AddStringPairsToJsonString-xN/1000", 1000);
    }

    const std::vector<int64_t> levels = {2000, 8000, 32000};
    bench::Compare(
        "VxXmlElement::AppendNode-chain",
        [](benchmark::State& state) {
            const int64_t n = state.range(0);
            for (auto _ : state) {
                VxXMLDocument* doc = new VxXMLDocument();
                VxXmlElement root = doc->NewElement("r");
                doc->InsertEndChild(&root);
                VxXmlElement at = root;
                for (int64_t i = 0; i < n; ++i) {
                    VxXmlElement next = doc->NewElement("e");
                    at.AppendNode(&next);
                    at = next;
                }
                state.PauseTiming();
                delete doc;
                state.ResumeTiming();
            }
        },
        "tinyxml2::InsertEndChild-chain",
        [](benchmark::State& state) {
            const int64_t n = state.range(0);
            for (auto _ : state) {
                tinyxml2::XMLDocument* doc = new tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE);
                tinyxml2::XMLElement* at = doc->NewElement("r");
                doc->InsertEndChild(at);
                for (int64_t i = 0; i < n; ++i) {
                    tinyxml2::XMLElement* next = doc->NewElement("e");
                    at->InsertEndChild(next);
                    at = next;
                }
                state.PauseTiming();
                FreeChain(at);
                delete doc;
                state.ResumeTiming();
            }
        },
        ms, levels);
    for (int64_t n : {8000, 32000}) {
        bench::ComparePerUnit("VxXmlElement::AppendNode-chain/" + std::to_string(n), static_cast<double>(n),
                              "VxXmlElement::AppendNode-chain/2000", 2000);
    }

    bench::Compare(
        "VxXMLDocument::Parse-into-used/32MiB",
        [](benchmark::State& state) {
            VxXMLDocument doc;
            doc.Parse(BigXml());
            for (auto _ : state) {
                if (doc.Parse(BigXml()) != 0) state.SkipWithError("parse failed");
            }
        },
        "tinyxml2::Parse-into-used/32MiB",
        [](benchmark::State& state) {
            tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
            doc.Parse(BigXml().c_str(), static_cast<size_t>(-1));
            for (auto _ : state) {
                if (doc.Parse(BigXml().c_str(), static_cast<size_t>(-1)) != 0) state.SkipWithError("parse failed");
            }
        },
        ms);

    bench::Compare(
        "VxXMLDocument::LoadFile-into-used/32MiB",
        [](benchmark::State& state) {
            VxXMLDocument doc;
            doc.LoadFile(XmlFile());
            for (auto _ : state) {
                if (doc.LoadFile(XmlFile()) != 0) state.SkipWithError("load failed");
            }
        },
        "tinyxml2::LoadFile-into-used/32MiB",
        [](benchmark::State& state) {
            tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
            doc.LoadFile(XmlFile().c_str());
            for (auto _ : state) {
                if (doc.LoadFile(XmlFile().c_str()) != 0) state.SkipWithError("load failed");
            }
        },
        ms);

    bench::Compare(
        "VxXMLDocument::Print-after-reload/32MiB",
        [](benchmark::State& state) {
            VxXMLDocument doc;
            doc.Parse(BigXml());
            doc.Parse(BigXml());
            for (auto _ : state) {
                std::string out;
                doc.Print(out);
                benchmark::DoNotOptimize(out.data());
            }
        },
        "tinyxml2::XMLPrinter-after-reload/32MiB",
        [](benchmark::State& state) {
            tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
            doc.Parse(BigXml().c_str(), static_cast<size_t>(-1));
            doc.Parse(BigXml().c_str(), static_cast<size_t>(-1));
            for (auto _ : state) {
                tinyxml2::XMLPrinter printer(nullptr, false, 0);
                doc.Print(&printer);
                std::string out(printer.CStr(), static_cast<size_t>(printer.CStrSize()));
                benchmark::DoNotOptimize(out.data());
            }
        },
        ms);
}
