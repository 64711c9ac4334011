// The document wrapper: owns the parser's document and its whole tree.
#include "tolvar/documents/xml_document.h"

#include <cstdio>
#include <memory>
#include <new>

#include "core/layout_check.h"
#include "core/log.h"
#include "documents/xml_internal.h"

namespace VxTolvar {
namespace xml_detail {

bool PrintToFile(tinyxml2::XMLDocument* doc, std::FILE* file) {
    if (!doc || !file) return false;
    const bool printed = doc->SaveFile(file, false) == tinyxml2::XML_SUCCESS;
    const bool flushed = std::fflush(file) == 0;
    return printed && flushed && !std::ferror(file);
}

bool CanHold(const std::string& text) noexcept {
    if (text.size() == static_cast<size_t>(-1)) return false;
    std::unique_ptr<char[]> probe(new (std::nothrow) char[text.size() + 1]);
    return probe != nullptr;
}

void LogOutOfMemory(const char* operation) noexcept { LogError(operation, "out of memory"); }

bool DeeperThan(const tinyxml2::XMLNode* top, int limit) {
    if (!top) return false;
    // Depth-first by the sibling and parent links, counting the levels on the way.
    int depth = 0;
    const tinyxml2::XMLNode* node = top->FirstChild();
    if (node) depth = 1;
    while (node) {
        if (depth > limit) return true;
        if (node->FirstChild()) {
            node = node->FirstChild();
            ++depth;
            continue;
        }
        while (node && !node->NextSibling()) {
            node = node->Parent();
            --depth;
            if (node == top) node = nullptr;
        }
        if (node) node = node->NextSibling();
    }
    return false;
}

namespace {

// The parser keeps the nodes it made but that were never linked (NewElement's results until
// they are inserted) in a private list, and frees each one recursively when the document
// clears; a deep tree can hang below such a node. An explicit instantiation may name a
// private member (access is not checked there): that is how the list is reached here without
// changing the parser. A rename in a later parser version fails the build, not the run.
using UnlinkedNodes = tinyxml2::DynArray<tinyxml2::XMLNode*, 10>;
using UnlinkedMember = UnlinkedNodes tinyxml2::XMLDocument::*;

struct UnlinkedTag {
    friend UnlinkedMember MemberOf(UnlinkedTag);
};
template <UnlinkedMember Member>
struct UnlinkedAccess {
    friend UnlinkedMember MemberOf(UnlinkedTag) { return Member; }
};
template struct UnlinkedAccess<&tinyxml2::XMLDocument::_unlinked>;

}  // namespace

void FlattenForDelete(tinyxml2::XMLNode* top) {
    if (!top) return;
    // Each child in turn hands its own children to the end of `top`'s list, where the walk
    // reaches them later: every node moves once, and no node below `top` keeps a child.
    for (tinyxml2::XMLNode* child = top->FirstChild(); child; child = child->NextSibling()) {
        while (tinyxml2::XMLNode* grandchild = child->FirstChild()) top->InsertEndChild(grandchild);
    }
}

void FlattenIfDeep(tinyxml2::XMLNode* top) {
    if (DeeperThan(top, kMaxRecursiveDeleteDepth)) FlattenForDelete(top);
}

void FlattenDocumentForClear(tinyxml2::XMLDocument* doc) {
    if (!doc) return;
    FlattenIfDeep(doc);
    const UnlinkedNodes& unlinked = doc->*MemberOf(UnlinkedTag{});
    for (int i = 0; i < unlinked.Size(); ++i) FlattenIfDeep(unlinked[i]);
}

void DeleteDocument(tinyxml2::XMLDocument* doc) {
    FlattenDocumentForClear(doc);
    delete doc;
}

}  // namespace xml_detail
}  // namespace VxTolvar

namespace xd = VxTolvar::xml_detail;
using VxTolvar::Guarded;
using VxTolvar::GuardedVoid;
using VxTolvar::LogError;

namespace {

constexpr char kParseOp[] = "VxXMLDocument::Parse";
constexpr char kLoadFileOp[] = "VxXMLDocument::LoadFile";
constexpr char kSaveFileOp[] = "VxXMLDocument::SaveFile";
constexpr char kNewElementOp[] = "VxXMLDocument::NewElement";
constexpr char kNewTextOp[] = "VxXMLDocument::NewText";
constexpr char kInsertDeclarationOp[] = "VxXMLDocument::InsertDeclaration";
constexpr char kPrintOp[] = "VxXMLDocument::Print";
constexpr char kCreateNewXmlFileOp[] = "VxXMLDocument::CreateNewXmlFile";

// Refuses, with a log line, a tree the printer could not walk (see kMaxPrintDepth).
bool PrintableDepth(const tinyxml2::XMLDocument* doc, const char* operation) {
    if (!xd::DeeperThan(doc, xd::kMaxPrintDepth)) return true;
    LogError(operation, "document deeper than ", xd::kMaxPrintDepth, " levels");
    return false;
}

// Runs one of the parser's loads: the old content is cleared first (by the parser), and an
// allocation failure part-way (its copy of the text, its node pools) clears what was read and
// reports 15, the parser's "error parsing" code, as a failed parse does.
template <typename Load>
VxXmlError ReplaceContent(tinyxml2::XMLDocument* doc, const char* operation, Load&& load) {
    constexpr auto kOutOfMemory = static_cast<VxXmlError>(-1);
    const VxXmlError result = Guarded(operation, kOutOfMemory, [&] {
        xd::FlattenDocumentForClear(doc);
        return static_cast<VxXmlError>(load());  // the loads clear the old content first
    });
    if (result != kOutOfMemory) return result;
    xd::FlattenDocumentForClear(doc);
    doc->Clear();
    return VX_XML_ERROR_PARSING;
}

}  // namespace

VxXMLDocument::VxXMLDocument() : m_document(nullptr) {}

VxXMLDocument::~VxXMLDocument() { xd::DeleteDocument(m_document); }

void VxXMLDocument::InitXmlDocument() {
    if (m_document) return;
    try {
        m_document = new tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE);
    } catch (...) {
        m_document = nullptr;  // behaves as an empty wrapper from here on
    }
}

bool VxXMLDocument::IsDocumentNull() const { return m_document == nullptr; }

VxXmlError VxXMLDocument::Parse(const std::string& text) {
    if (text.empty()) return VX_XML_EMPTY_ARGUMENT;
    InitXmlDocument();
    if (!m_document) return VX_XML_NO_DOCUMENT_OBJECT;
    return ReplaceContent(m_document, kParseOp,
                          [&] { return m_document->Parse(text.c_str(), static_cast<size_t>(-1)); });
}

VxXmlError VxXMLDocument::LoadFile(const std::string& path) {
    if (path.empty()) return VX_XML_EMPTY_ARGUMENT;
    InitXmlDocument();
    if (!m_document) return VX_XML_NO_DOCUMENT_OBJECT;
    return ReplaceContent(m_document, kLoadFileOp, [&] {
        // As the parser's LoadFile(path) does, but with the file closed on every path: an
        // allocation failure while reading must not leave it open.
        m_document->Clear();
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
        if (!file) return VX_XML_ERROR_FILE_NOT_FOUND;
        return static_cast<VxXmlError>(m_document->LoadFile(file.get()));
    });
}

VxXmlError VxXMLDocument::SaveFile(const std::string& path) {
    if (path.empty() || !m_document) return VX_XML_EMPTY_ARGUMENT;
    if (!PrintableDepth(m_document, kSaveFileOp)) return VX_XML_SAVE_FAILED;
    // Opened as the parser's own SaveFile(path) opens it (ANSI path, text mode), but here, so
    // that a failed write or flush is seen and reported.
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return VX_XML_SAVE_FAILED;
    bool written = Guarded(kSaveFileOp, false, [&] { return xd::PrintToFile(m_document, file); });
    if (std::fclose(file) != 0) written = false;
    return written ? VX_XML_SUCCESS : VX_XML_SAVE_FAILED;
}

VxXmlElement VxXMLDocument::RootElement() const {
    return m_document ? VxXmlElement(m_document->RootElement()) : VxXmlElement();
}

VxXmlElement VxXMLDocument::FirstNode(const std::string& name) const {
    return m_document ? VxXmlElement(m_document->FirstChildElement(xd::NameOrAny(name))) : VxXmlElement();
}

VxXmlElement VxXMLDocument::NewElement(const std::string& name) {
    InitXmlDocument();
    if (!m_document || name.empty()) return VxXmlElement();
    return Guarded(kNewElementOp, VxXmlElement(), [&] { return VxXmlElement(m_document->NewElement(name.c_str())); });
}

tinyxml2::XMLText* VxXMLDocument::NewText(const std::string& text) {
    if (!m_document || text.empty()) return nullptr;
    return Guarded(kNewTextOp, static_cast<tinyxml2::XMLText*>(nullptr),
                   [&] { return m_document->NewText(text.c_str()); });
}

void VxXMLDocument::InsertEndChild(VxXmlElement* element) {
    // An element of another document is refused by the parser.
    if (m_document && element && element->m_element) m_document->InsertEndChild(element->m_element);
}

void VxXMLDocument::InsertDeclaration() {
    InitXmlDocument();
    if (!m_document) return;
    GuardedVoid(kInsertDeclarationOp, [&] { m_document->InsertFirstChild(m_document->NewDeclaration()); });
}

VxXmlError VxXMLDocument::InsertDeclaration(const std::string& path) {
    if (path.empty()) return VX_XML_NOT_CREATED;
    // Only a file that exists and holds nothing gets the declaration; the load clears the tree.
    if (LoadFile(path) != VX_XML_ERROR_EMPTY_DOCUMENT) return VX_XML_NOT_CREATED;
    return Guarded(kInsertDeclarationOp, VX_XML_NOT_CREATED, [&] {
        m_document->InsertFirstChild(m_document->NewDeclaration());
        return VX_XML_SUCCESS;
    });
}

void VxXMLDocument::Print(std::string& out) {
    if (!m_document || !PrintableDepth(m_document, kPrintOp)) return;
    // The printer's buffer grows with the text and can fail for a huge one; `out` then stays
    // as it was.
    GuardedVoid(kPrintOp, [&] {
        tinyxml2::XMLPrinter printer(nullptr, false, 0);
        m_document->Print(&printer);
        // CStrSize counts the printer's terminating NUL, and callers receive it.
        out.assign(printer.CStr(), static_cast<size_t>(printer.CStrSize()));
    });
}

VxXmlError VxXMLDocument::CreateNewXmlFile(const std::string& path, std::string content) {
    if (content.empty()) return VX_XML_NOT_CREATED;
    InitXmlDocument();
    if (!m_document) return VX_XML_NOT_CREATED;
    const VxXmlError parsed = ReplaceContent(
        m_document, kCreateNewXmlFileOp, [&] { return m_document->Parse(content.c_str(), static_cast<size_t>(-1)); });
    if (parsed != VX_XML_SUCCESS) return VX_XML_NOT_CREATED;
    if (path.empty()) return VX_XML_EMPTY_ARGUMENT;
    return SaveFile(path);
}

// ---- the binary layout callers were built against (x64) ----

struct VxXmlLayout {
    TOLVAR_LAYOUT_BEGIN
    TOLVAR_FIELD(VxXmlElement, m_element, tinyxml2::XMLElement*, 0);
    TOLVAR_SIZE(VxXmlElement, 8);
    TOLVAR_FIELD(VxXmlAttribute, m_attribute, tinyxml2::XMLAttribute*, 0);
    TOLVAR_SIZE(VxXmlAttribute, 8);
    TOLVAR_FIELD(VxXMLDocument, m_document, tinyxml2::XMLDocument*, 0);
    TOLVAR_SIZE(VxXMLDocument, 8);
    TOLVAR_LAYOUT_END
};
