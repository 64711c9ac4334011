// The XML wrapper (src/documents/xml_*.cpp over tinyxml2, both built natively) on any text and
// any sequence of edits:
//   - Parse returns 0 or one of the parser's codes, and reads the text only up to its first NUL;
//   - a parsed document prints to a text (plus one NUL) that parses again and prints the same;
//   - walking it through the handles gives names, texts and attributes whose sizes agree, and
//     lookups by name find the first match of the walk;
//   - after every edit (new, append, insert, move, remove, rename, text, attributes, a chain
//     thousands of levels deep) the nodes still form a tree without loops, DeeperThan agrees
//     with a depth counted here, Print refuses only what is too deep, and the document frees
//     everything, linked or not, however deep (LeakSanitizer and the stack would show it).
//
// Input: bytes 0-1 the length of the text (little-endian, modulo what is there), the text, then
// the edit script: one byte per operation and its arguments.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "documents/xml_internal.h"
#include "fuzz_target.h"
#include "tolvar/documents/xml_document.h"

namespace xd = VxTolvar::xml_detail;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

// The handles keep their node private; the target needs it to know which handles a removal
// invalidates. An explicit instantiation may name a private member (as xml_document.cpp does).
namespace {
using ElementMember = XMLElement* VxXmlElement::*;
using DocumentMember = tinyxml2::XMLDocument* VxXMLDocument::*;
struct ElementTag {
    friend ElementMember MemberOf(ElementTag);
};
struct DocumentTag {
    friend DocumentMember MemberOf(DocumentTag);
};
template <ElementMember M>
struct ElementAccess {
    friend ElementMember MemberOf(ElementTag) { return M; }
};
template <DocumentMember M>
struct DocumentAccess {
    friend DocumentMember MemberOf(DocumentTag) { return M; }
};
template struct ElementAccess<&VxXmlElement::m_element>;
template struct DocumentAccess<&VxXMLDocument::m_document>;

XMLElement* NodeOf(const VxXmlElement& e) { return e.*MemberOf(ElementTag{}); }
tinyxml2::XMLDocument* DocOf(const VxXMLDocument& d) { return d.*MemberOf(DocumentTag{}); }

class Script {
public:
    Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string Text() {
        size_t n = std::min<size_t>(Byte() % 16, size_ - at_);
        std::string s(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Levels below the document of the deepest node, counted without recursion; also checks that
// every child names its parent and that the walk ends (no loop). `seen` gets every node.
int TreeDepth(const XMLNode* top, std::set<const XMLNode*>& seen) {
    int deepest = 0;
    std::vector<std::pair<const XMLNode*, int>> stack;
    for (const XMLNode* c = top->FirstChild(); c; c = c->NextSibling()) stack.emplace_back(c, 1);
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        FUZZ_CHECK(seen.insert(node).second);  // each node once: no loop, no sharing
        deepest = std::max(deepest, depth);
        const XMLNode* last = nullptr;
        for (const XMLNode* c = node->FirstChild(); c; c = c->NextSibling()) {
            FUZZ_CHECK(c->Parent() == node);
            FUZZ_CHECK(c->PreviousSibling() == last);
            last = c;
            stack.emplace_back(c, depth + 1);
        }
        FUZZ_CHECK(node->LastChild() == last);
    }
    return deepest;
}

std::string Printed(VxXMLDocument& doc) {
    std::string out;
    doc.Print(out);
    if (!out.empty()) {
        FUZZ_CHECK(out.back() == '\0');
        FUZZ_CHECK(std::strlen(out.c_str()) + 1 == out.size());
    }
    return out;
}

// Every element through the handles: sizes agree, lookups by name find the walk's first match.
void WalkHandles(const VxXmlElement& first) {
    std::vector<VxXmlElement> stack;
    for (VxXmlElement e = first; !e.IsElementNull(); e = e.NextSiblingElement("")) stack.push_back(e);
    size_t visited = 0;
    while (!stack.empty() && visited < 5000) {
        const VxXmlElement e = stack.back();
        stack.pop_back();
        ++visited;
        FUZZ_CHECK(e.Name().size() == e.NameSize());
        FUZZ_CHECK(e.GetText() == e.Value());
        FUZZ_CHECK(e.Value().size() == e.ValueSize());
        std::set<std::string> names;
        for (VxXmlAttribute a = e.FirstAttribute(""); !a.IsAttributeNull(); a = a.NextAttribute()) {
            FUZZ_CHECK(a.Name().size() == a.NameSize() && a.Value().size() == a.ValueSize());
            FUZZ_CHECK(names.insert(a.Name()).second);  // the parser refuses duplicate names
            // (An edit can give an attribute an empty name: one that starts with a NUL. Lookups
            // by an empty name answer "" and the first attribute.)
            if (a.Name().empty()) continue;
            FUZZ_CHECK(e.Attribute(a.Name()) == a.Value());
            FUZZ_CHECK(e.FirstAttribute(a.Name()).Value() == a.Value());
        }
        VxXmlElement previous;
        for (VxXmlElement c = e.FirstNode(""); !c.IsElementNull(); c = c.NextSiblingElement("")) {
            FUZZ_CHECK(NodeOf(e.FirstNode(c.Name())) != nullptr);
            previous = c;
            stack.push_back(c);
        }
        FUZZ_CHECK(NodeOf(e.LastNode("")) == NodeOf(previous));
    }
}

// The elements in document order with their attributes, as one text.
std::string Outline(const VxXMLDocument& doc) {
    std::string out;
    std::vector<VxXmlElement> stack;
    for (VxXmlElement e = doc.FirstNode(""); !e.IsElementNull(); e = e.NextSiblingElement("")) stack.insert(stack.begin(), e);
    while (!stack.empty()) {
        const VxXmlElement e = stack.back();
        stack.pop_back();
        out += "<" + e.Name();
        for (VxXmlAttribute a = e.FirstAttribute(""); !a.IsAttributeNull(); a = a.NextAttribute())
            out += " " + a.Name() + "=" + a.Value();
        out += ">";
        std::vector<VxXmlElement> children;
        for (VxXmlElement c = e.FirstNode(""); !c.IsElementNull(); c = c.NextSiblingElement("")) children.push_back(c);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return out;
}

// The printed text parses again to the same elements and attributes; printed once more it no
// longer changes. (The first print may still differ: an empty text node prints as nothing, and
// is not there when the text is read back.) Only for a document with an element and without
// text at the top level, which is not XML but which the parser takes when a "<" follows it (a
// stray end tag, which then ends the document): printed without what followed it, it is refused;
// and its line break is kept while the printer adds one, so it grows by one per round.
void CheckPrintedAgain(VxXMLDocument& doc) {
    const std::string printed = Printed(doc);
    FUZZ_CHECK(!printed.empty());
    if (doc.RootElement().IsElementNull()) return;
    for (const XMLNode* n = DocOf(doc)->FirstChild(); n; n = n->NextSibling()) {
        if (n->ToText()) return;
    }
    VxXMLDocument again;
    FUZZ_CHECK(again.Parse(printed.substr(0, printed.size() - 1)) == VX_XML_SUCCESS);
    FUZZ_CHECK(Outline(doc) == Outline(again));
    const std::string second = Printed(again);
    VxXMLDocument third;
    FUZZ_CHECK(third.Parse(second.substr(0, second.size() - 1)) == VX_XML_SUCCESS);
    FUZZ_CHECK(Printed(third) == second);
}

// The elements the target holds handles to; a removal drops those of the removed subtree.
struct Handles {
    std::vector<VxXmlElement> items;
    void Add(const VxXmlElement& e) {
        if (!e.IsElementNull() && items.size() < 64) items.push_back(e);
    }
    VxXmlElement Pick(Script& s) const {
        if (items.empty()) return VxXmlElement();
        const uint8_t b = s.Byte();
        return b == 0xFF ? VxXmlElement() : items[b % items.size()];
    }
    void DropBelow(const XMLNode* top, bool withTop) {
        std::set<const XMLNode*> gone;
        TreeDepth(top, gone);
        if (withTop) gone.insert(top);
        std::vector<VxXmlElement> kept;
        for (const VxXmlElement& e : items) {
            if (!gone.count(NodeOf(e))) kept.push_back(e);
        }
        items.swap(kept);
    }
};

void CheckTree(VxXMLDocument& doc, const Handles& handles) {
    tinyxml2::XMLDocument* d = DocOf(doc);
    if (!d) return;
    std::set<const XMLNode*> seen;
    const int depth = TreeDepth(d, seen);
    FUZZ_CHECK(!xd::DeeperThan(d, depth));
    if (depth > 0) FUZZ_CHECK(xd::DeeperThan(d, depth - 1));
    // Every handle's node is in the document's tree, or unlinked (then its root has no parent).
    for (const VxXmlElement& e : handles.items) {
        const XMLNode* n = NodeOf(e);
        FUZZ_CHECK(n->GetDocument() == d);
        int up = 0;
        while (n->Parent() && n->Parent() != d) {
            n = n->Parent();
            FUZZ_CHECK(++up < 100000);
        }
    }
    const std::string text = Printed(doc);
    FUZZ_CHECK(text.empty() == (depth > xd::kMaxPrintDepth));
}

enum Op {
    kNewElement, kAppendChild, kAppendNew, kInsertAfter, kRemove, kRemoveAll, kRename, kSetText, kSetAttribute,
    kDeleteAttribute, kTopLevel, kDeclaration, kChain, kForeign, kWalk, kOps
};

bool g_deepChainBuilt = false;

void Edit(Script& s, VxXMLDocument& doc, VxXMLDocument& other, Handles& handles) {
    const int op = s.Byte() % kOps;
    switch (op) {
        case kNewElement:
            handles.Add(doc.NewElement(s.Text()));
            break;
        case kAppendChild: {
            VxXmlElement parent = handles.Pick(s);
            VxXmlElement child = handles.Pick(s);
            parent.AppendNode(&child);
            break;
        }
        case kAppendNew: {
            VxXmlElement parent = handles.Pick(s);
            const std::string name = s.Text();
            parent.AppendNode(doc, name, s.Text());
            if (XMLElement* p = NodeOf(parent)) {
                if (!name.empty() && p->LastChildElement()) handles.Add(VxXmlElement(p->LastChildElement()));
            }
            break;
        }
        case kInsertAfter: {
            VxXmlElement parent = handles.Pick(s);
            VxXmlElement after = handles.Pick(s);
            VxXmlElement add = handles.Pick(s);
            parent.InsertNode(after, add);
            break;
        }
        case kRemove: {
            VxXmlElement parent = handles.Pick(s);
            VxXmlElement child = handles.Pick(s);
            XMLElement* c = NodeOf(child);
            const bool isChild = NodeOf(parent) && c && c->Parent() == NodeOf(parent);
            if (isChild) handles.DropBelow(c, true);
            parent.RemoveNode(child);
            FUZZ_CHECK(child.IsElementNull() == (isChild || !c));
            break;
        }
        case kRemoveAll: {
            VxXmlElement e = handles.Pick(s);
            if (XMLElement* n = NodeOf(e)) handles.DropBelow(n, false);
            e.RemoveAllChildNode();
            if (NodeOf(e)) FUZZ_CHECK(NodeOf(e)->FirstChild() == nullptr);
            break;
        }
        case kRename: {
            VxXmlElement e = handles.Pick(s);
            const std::string name = s.Text();
            e.SetName(name);
            if (NodeOf(e) && !name.empty()) FUZZ_CHECK(e.Name() == name.substr(0, name.find('\0')));
            break;
        }
        case kSetText: {
            VxXmlElement e = handles.Pick(s);
            const std::string text = s.Text();
            e.SetNodeValue(text);
            break;
        }
        case kSetAttribute: {
            VxXmlElement e = handles.Pick(s);
            const std::string name = s.Text();
            const std::string value = s.Text();
            e.AppendAttribute(name, value);
            const std::string cutName = name.substr(0, name.find('\0'));
            if (NodeOf(e) && !cutName.empty() && !value.empty())
                FUZZ_CHECK(e.Attribute(cutName) == value.substr(0, value.find('\0')));
            VxXmlAttribute a = e.FirstAttribute("");
            if (!a.IsAttributeNull() && (s.Byte() & 1)) a.SetAttribute(s.Text());
            break;
        }
        case kDeleteAttribute: {
            VxXmlElement e = handles.Pick(s);
            const std::string name = s.Text();
            e.DeleteAttribute(name);
            const std::string cut = name.substr(0, name.find('\0'));
            if (NodeOf(e) && !cut.empty()) FUZZ_CHECK(e.FirstAttribute(cut).IsAttributeNull());
            break;
        }
        case kTopLevel: {
            VxXmlElement e = handles.Pick(s);
            doc.InsertEndChild(&e);
            break;
        }
        case kDeclaration:
            doc.InsertDeclaration();
            break;
        case kChain: {
            // A chain of new elements, each the only child of the one before, deep enough for
            // the printer's limit when the fuzzer asks for it. Built from the bottom up (linking
            // walks up from the parent, which is then short), and then hung below `top`; every
            // later check walks it, so a deep chain ends the script.
            VxXmlElement top = handles.Pick(s);
            const bool deep = s.Byte() == 0xD5;
            g_deepChainBuilt = deep;
            const int length = deep ? 10001 + s.Byte() : s.Byte() % 64;
            VxXmlElement bottom = doc.NewElement("d");
            VxXmlElement head = bottom;
            for (int i = 1; i < length && !head.IsElementNull(); ++i) {
                VxXmlElement above = doc.NewElement("d");
                above.AppendNode(&head);
                head = above;
            }
            top.AppendNode(&head);
            handles.Add(head);
            handles.Add(bottom);
            break;
        }
        case kForeign: {
            // An element of another document is refused wherever it is linked.
            VxXmlElement mine = handles.Pick(s);
            VxXmlElement theirs = other.NewElement("foreign");
            mine.AppendNode(&theirs);
            mine.InsertNode(theirs, theirs);
            if (XMLElement* n = NodeOf(mine)) FUZZ_CHECK(n->LastChild() == nullptr || n->LastChild()->GetDocument() == DocOf(doc));
            break;
        }
        case kWalk:
            WalkHandles(doc.FirstNode(""));
            break;
        default:
            break;
    }
}

void AddSeed(tolvar_fuzz::Seeds& seeds, const std::string& text, const std::string& script = "") {
    std::string bytes;
    bytes += static_cast<char>(text.size() & 0xFF);
    bytes += static_cast<char>(text.size() >> 8);
    seeds.Add(bytes + text + script);
}

}  // namespace

void WriteSeeds(tolvar_fuzz::Seeds& seeds) {
    // Documents as the library writes and reads them: the vendor configuration, the service
    // URLs and the adapter list, built and printed through the wrapper itself.
    {
        VxXMLDocument doc;
        doc.InsertDeclaration();
        VxXmlElement root = doc.NewElement("VendorSdkCfg");
        doc.InsertEndChild(&root);
        VxXmlElement platform = doc.NewElement("windows");
        root.AppendNode(&platform);
        for (const char* vendor : {"alpha", "beta"}) {
            platform.AppendNode(doc, "vendor", "");
            VxXmlElement v = platform.LastNode("vendor");
            v.AppendAttribute("name", vendor);
            v.AppendNode(doc, "dll", std::string(vendor) + "\\sdk.dll");
        }
        std::string text;
        doc.Print(text);
        text.pop_back();
        AddSeed(seeds, text);
        AddSeed(seeds, text, std::string("\x0e\x00\x01\x01\x05\x00\x01\x0c\x00\x03", 10));
    }
    AddSeed(seeds, "<local_environment><item key=\"url\">https://x/y?a=1&amp;b=2</item></local_environment>");
    AddSeed(seeds, "<r><!-- c --><![CDATA[x<y]]><a b='1' c=\"&lt;\">t<b/>u</a><?pi x?></r>");
    AddSeed(seeds, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE r>\n<r>\n  <e>&#x4E2D;&#20013;</e>\n</r>\n");
    // Hostile texts: unclosed, mismatched, duplicate attributes, bad entities, too deep, NULs.
    for (const char* text : {"<a>", "<a></b>", "<a x='1' x='2'/>", "<a>&bogus;</a>", "<a>&#xFFFFFFFF;</a>", "<",
                             "<!--", "<![CDATA[", "<?x", "<a b=>", "\xEF\xBB\xBF<a/>", "<a/><b/>", "text only"}) {
        AddSeed(seeds, text);
    }
    std::string deep;
    for (int i = 0; i < 101; ++i) deep += "<d>";
    AddSeed(seeds, deep);
    AddSeed(seeds, std::string("<a>x\0</a>", 9));
    // Edits: a chain too deep to print, then removed; a loop attempt; a foreign element.
    AddSeed(seeds, "<r><a/><b/></r>", std::string("\x0e\x0c\x00\xd5\x10\x04\x00\x01\x0e", 9));
    AddSeed(seeds, "<r><a><b/></a></r>", std::string("\x0e\x01\x02\x00\x01\x01\x00\x0d\x00\x03\x01\x00\x02", 13));
}

void FuzzOne(const uint8_t* data, size_t size) {
    if (size < 2 || size > 16384) return;
    const size_t length = (data[0] | (data[1] << 8)) % (size - 1);
    const std::string text(reinterpret_cast<const char*>(data + 2), length);
    Script script(data + 2 + length, size - 2 - length);

    VxXMLDocument doc;
    const VxXmlError parsed = doc.Parse(text);
    FUZZ_CHECK(static_cast<int>(parsed) >= 0 && static_cast<int>(parsed) <= 18);
    if (text.empty()) FUZZ_CHECK(parsed == VX_XML_EMPTY_ARGUMENT);
    // Only the text before the first NUL counts.
    {
        VxXMLDocument cut;
        const std::string head = text.substr(0, text.find('\0'));
        if (!head.empty()) FUZZ_CHECK(cut.Parse(head + std::string(1, '\0') + "<junk") == parsed);
    }
    if (parsed == VX_XML_SUCCESS) {
        WalkHandles(doc.FirstNode(""));
        CheckPrintedAgain(doc);
    }

    Handles handles;
    if (parsed == VX_XML_SUCCESS) {
        // Handles to the first elements of the parsed tree, breadth first.
        std::vector<VxXmlElement> queue{doc.FirstNode("")};
        for (size_t i = 0; i < queue.size() && handles.items.size() < 32; ++i) {
            for (VxXmlElement e = queue[i]; !e.IsElementNull(); e = e.NextSiblingElement("")) {
                handles.Add(e);
                queue.push_back(e.FirstNode(""));
            }
        }
    }
    VxXMLDocument other;
    g_deepChainBuilt = false;
    for (int steps = 0; script.More() && steps < 100; ++steps) {
        Edit(script, doc, other, handles);
        CheckTree(doc, handles);
        if (g_deepChainBuilt) break;
    }
}
