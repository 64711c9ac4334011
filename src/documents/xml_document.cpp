// The document wrapper: owns the parser's document and its whole tree.
#include "tolvar/documents/xml_document.h"

#include <cstdio>

#include "documents/xml_internal.h"

namespace VxTolvar {
namespace xml_detail {

bool PrintToFile(tinyxml2::XMLDocument* doc, std::FILE* file) {
    if (!doc || !file) return false;
    const bool printed = doc->SaveFile(file, false) == tinyxml2::XML_SUCCESS;
    const bool flushed = std::fflush(file) == 0;
    return printed && flushed && !std::ferror(file);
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

void FlattenDocumentForClear(tinyxml2::XMLDocument* doc) {
    if (!doc) return;
    FlattenForDelete(doc);
    const UnlinkedNodes& unlinked = doc->*MemberOf(UnlinkedTag{});
    for (int i = 0; i < unlinked.Size(); ++i) FlattenForDelete(unlinked[i]);
}

void DeleteDocument(tinyxml2::XMLDocument* doc) {
    FlattenDocumentForClear(doc);
    delete doc;
}

}  // namespace xml_detail
}  // namespace VxTolvar

namespace xd = VxTolvar::xml_detail;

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
    xd::FlattenDocumentForClear(m_document);  // the parser clears the old content first
    return static_cast<VxXmlError>(m_document->Parse(text.c_str(), static_cast<size_t>(-1)));
}

VxXmlError VxXMLDocument::LoadFile(const std::string& path) {
    if (path.empty()) return VX_XML_EMPTY_ARGUMENT;
    InitXmlDocument();
    if (!m_document) return VX_XML_NO_DOCUMENT_OBJECT;
    xd::FlattenDocumentForClear(m_document);
    return static_cast<VxXmlError>(m_document->LoadFile(path.c_str()));
}

VxXmlError VxXMLDocument::SaveFile(const std::string& path) {
    if (path.empty() || !m_document) return VX_XML_EMPTY_ARGUMENT;
    // Opened as the parser's own SaveFile(path) opens it (ANSI path, text mode), but here, so
    // that a failed write or flush is seen and reported.
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return VX_XML_SAVE_FAILED;
    bool written = xd::PrintToFile(m_document, file);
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
    return VxXmlElement(m_document->NewElement(name.c_str()));
}

tinyxml2::XMLText* VxXMLDocument::NewText(const std::string& text) {
    if (!m_document || text.empty()) return nullptr;
    return m_document->NewText(text.c_str());
}

void VxXMLDocument::InsertEndChild(VxXmlElement* element) {
    // An element of another document is refused by the parser.
    if (m_document && element && element->m_element) m_document->InsertEndChild(element->m_element);
}

void VxXMLDocument::InsertDeclaration() {
    InitXmlDocument();
    if (m_document) m_document->InsertFirstChild(m_document->NewDeclaration());
}

VxXmlError VxXMLDocument::InsertDeclaration(const std::string& path) {
    if (path.empty()) return VX_XML_NOT_CREATED;
    // Only a file that exists and holds nothing gets the declaration; the load clears the tree.
    if (LoadFile(path) != VX_XML_ERROR_EMPTY_DOCUMENT) return VX_XML_NOT_CREATED;
    m_document->InsertFirstChild(m_document->NewDeclaration());
    return VX_XML_SUCCESS;
}

void VxXMLDocument::Print(std::string& out) {
    if (!m_document) return;
    tinyxml2::XMLPrinter printer(nullptr, false, 0);
    m_document->Print(&printer);
    // CStrSize counts the printer's terminating NUL, and callers receive it.
    out.assign(printer.CStr(), static_cast<size_t>(printer.CStrSize()));
}

VxXmlError VxXMLDocument::CreateNewXmlFile(const std::string& path, std::string content) {
    if (content.empty()) return VX_XML_NOT_CREATED;
    InitXmlDocument();
    if (!m_document) return VX_XML_NOT_CREATED;
    xd::FlattenDocumentForClear(m_document);
    if (m_document->Parse(content.c_str(), static_cast<size_t>(-1)) != tinyxml2::XML_SUCCESS) {
        return VX_XML_NOT_CREATED;
    }
    if (path.empty()) return VX_XML_EMPTY_ARGUMENT;
    return SaveFile(path);
}
