// Element handles.
#include "tolvar/documents/xml_document.h"

#include "core/log.h"
#include "documents/xml_internal.h"

namespace VxTolvar {
namespace xml_detail {

// Walks the parent links up from `element`, which counts as its own ancestor. Callers use it to
// refuse an insert that would hang a node below itself: such a cycle would keep walks over the
// tree from ending. A null `node` gives false.
bool IsSelfOrAncestor(const tinyxml2::XMLNode* node, const tinyxml2::XMLNode* element) {
    // A node without children is nobody's ancestor: a chain built by appending fresh nodes
    // would otherwise walk to the root on every insert.
    if (node && node->NoChildren()) return node == element;
    for (const tinyxml2::XMLNode* up = element; up; up = up->Parent()) {
        if (up == node) return true;
    }
    return false;
}

// A null handle or a link that would form a cycle is dropped without a report. A child that
// already has a parent in the same document is moved, because the parser unlinks it from its old
// place first.
void LinkChild(tinyxml2::XMLElement* parent, tinyxml2::XMLElement* child, bool first) {
    if (!parent || !child || IsSelfOrAncestor(child, parent)) return;
    if (first) {
        parent->InsertFirstChild(child);
    } else {
        parent->InsertEndChild(child);
    }
}

int InsertNewChildElement(tinyxml2::XMLElement* parent, const std::string& name) {
    if (!parent || name.empty()) return 0;
    return parent->InsertNewChildElement(name.c_str()) ? 1 : 0;
}

// The text becomes a child of `child`, not of `parent`, and `first` governs both steps: where the
// text goes among the child's nodes and where the child goes among the parent's. Without a
// document, or with an empty text, the child is still linked. The checks come before the text is
// added, so a null or cyclic request leaves `child` unchanged.
void InsertChildWithText(tinyxml2::XMLDocument* doc, tinyxml2::XMLElement* parent,
                         tinyxml2::XMLElement* child, const std::string& text, bool first) {
    if (!parent || !child || IsSelfOrAncestor(child, parent)) return;
    const char* cut = text.c_str();  // the text up to its first NUL
    if (doc && *cut) {
        tinyxml2::XMLText* node = doc->NewText(cut);
        if (node) {
            // A node of another document is refused here and stays with `doc` until it clears.
            if (first) {
                child->InsertFirstChild(node);
            } else {
                child->InsertEndChild(node);
            }
        }
    }
    LinkChild(parent, child, first);
}

}  // namespace xml_detail
}  // namespace VxTolvar

namespace xd = VxTolvar::xml_detail;
using VxTolvar::Guarded;
using VxTolvar::GuardedVoid;
using VxTolvar::xml_detail::TextSize;

// A handle holds a plain pointer and owns nothing: copies refer to the same element, and
// destroying one frees nothing. The element lives until it is deleted from its tree or its
// document clears.
VxXmlElement::VxXmlElement() : m_element(nullptr) {}
VxXmlElement::VxXmlElement(tinyxml2::XMLElement* element) : m_element(element) {}
VxXmlElement::VxXmlElement(const VxXmlElement& other) = default;
VxXmlElement& VxXmlElement::operator=(const VxXmlElement& other) = default;
VxXmlElement::~VxXmlElement() = default;

bool VxXmlElement::IsElementNull() const { return m_element == nullptr; }

std::string VxXmlElement::Name() const {
    if (!m_element) return std::string();
    return Guarded("VxXmlElement::Name", std::string(), [&] { return xd::Text(m_element->Name()); });
}

std::uint64_t VxXmlElement::NameSize() const { return m_element ? TextSize(m_element->Name()) : 0; }

std::string VxXmlElement::Value() const { return GetText(); }

// The parser only looks at the start of the element's content: <a>x<b/>y</a> gives "x", while in
// <a><b/>x</a> the text after <b/> is not found.
std::string VxXmlElement::GetText() const {
    if (!m_element) return std::string();
    return Guarded("VxXmlElement::GetText", std::string(), [&] { return xd::Text(m_element->GetText()); });
}

std::uint64_t VxXmlElement::ValueSize() const { return m_element ? TextSize(m_element->GetText()) : 0; }

void VxXmlElement::SetName(const std::string& name) {
    if (!m_element || name.empty()) return;
    // The parser drops the old name before it allocates room for the new one, so a failure there
    // would lose it. Trying an allocation of the same size first keeps the old name in that case.
    if (!xd::CanHold(name)) return xd::LogOutOfMemory("VxXmlElement::SetName");
    GuardedVoid("VxXmlElement::SetName", [&] { m_element->SetName(name.c_str()); });
}

// Replaces the first child when that is a text, and otherwise puts a new text in front: with "y",
// both <a>x<b/></a> and <a><b/></a> become <a>y<b/></a>. An empty text is ignored, so this cannot
// clear an element.
void VxXmlElement::SetNodeValue(const std::string& text) {
    if (!m_element || text.empty()) return;
    if (!xd::CanHold(text)) return xd::LogOutOfMemory("VxXmlElement::SetNodeValue");
    GuardedVoid("VxXmlElement::SetNodeValue", [&] { m_element->SetText(text.c_str()); });
}

std::string VxXmlElement::Attribute(const std::string& name) const {
    if (!m_element || name.empty()) return std::string();
    return Guarded("VxXmlElement::Attribute", std::string(),
                   [&] { return xd::Text(m_element->Attribute(name.c_str())); });
}

// An empty name asks for the first attribute. When nothing matches, the returned handle holds
// null.
VxXmlAttribute VxXmlElement::FirstAttribute(const std::string& name) const {
    if (!m_element) return VxXmlAttribute();
    const tinyxml2::XMLAttribute* attribute =
        name.empty() ? m_element->FirstAttribute() : m_element->FindAttribute(name.c_str());
    // The parser hands out attributes as const; the element that owns them is not.
    return VxXmlAttribute(const_cast<tinyxml2::XMLAttribute*>(attribute));
}

// An attribute that already has this name gets the new value instead of a duplicate. An empty
// value is ignored and leaves the old one in place.
void VxXmlElement::AppendAttribute(const std::string& name, const std::string& value) {
    if (!m_element || name.empty() || value.empty()) return;
    // The parser links a new attribute before storing its name and value, so running out of memory
    // midway could leave it half filled; both sizes are tried beforehand.
    if (!xd::CanHold(name) || !xd::CanHold(value)) return xd::LogOutOfMemory("VxXmlElement::AppendAttribute");
    GuardedVoid("VxXmlElement::AppendAttribute", [&] { m_element->SetAttribute(name.c_str(), value.c_str()); });
}

// The parser frees the attribute, so a VxXmlAttribute handle still pointing to it must not be used
// afterwards.
void VxXmlElement::DeleteAttribute(const std::string& name) {
    if (m_element && !name.empty()) m_element->DeleteAttribute(name.c_str());
}

// Looks at direct children only and passes over texts and comments.
VxXmlElement VxXmlElement::FirstNode(const std::string& name) const {
    return m_element ? VxXmlElement(m_element->FirstChildElement(xd::NameOrAny(name))) : VxXmlElement();
}

VxXmlElement VxXmlElement::LastNode(const std::string& name) const {
    return m_element ? VxXmlElement(m_element->LastChildElement(xd::NameOrAny(name))) : VxXmlElement();
}

// Returns a null handle after the last match, which is what ends a loop over siblings.
VxXmlElement VxXmlElement::NextSiblingElement(const std::string& name) const {
    return m_element ? VxXmlElement(m_element->NextSiblingElement(xd::NameOrAny(name))) : VxXmlElement();
}

void VxXmlElement::AppendNode(VxXmlElement* child) {
    if (child) xd::LinkChild(m_element, child->m_element, false);
}

// Builds the element with its text completely before linking it, so a failed allocation leaves
// this element's children as they were. `doc` must be the document this element belongs to for the
// link to succeed.
void VxXmlElement::AppendNode(VxXMLDocument& doc, const std::string& name, const std::string& text) {
    if (name.empty()) return;
    doc.InitXmlDocument();
    if (!doc.m_document) return;
    GuardedVoid("VxXmlElement::AppendNode", [&] {
        tinyxml2::XMLElement* element = doc.m_document->NewElement(name.c_str());
        if (!element) return;
        if (!text.empty()) element->InsertEndChild(doc.m_document->NewText(text.c_str()));
        // An element of another document is refused and stays with `doc` until it clears.
        if (m_element) m_element->InsertEndChild(element);
    });
}

void VxXmlElement::InsertNode(VxXmlElement after, VxXmlElement add) {
    if (!m_element || !after.m_element || !add.m_element) return;
    // Putting an element below itself would close a cycle, so the request is ignored.
    if (xd::IsSelfOrAncestor(add.m_element, m_element)) return;
    // Already in place. The parser would unlink `add` and then link it after the sibling that
    // followed it, which is null when `add` was the last child: it writes through that null.
    if (after.m_element->NextSibling() == add.m_element) return;
    // The parser itself refuses a foreign `add` or an `after` that is not our child.
    m_element->InsertAfterChild(after.m_element, add.m_element);
}

// Accepts a direct child only; a deeper descendant is left alone. The whole subtree is freed, and
// only the handle passed in is reset: other handles into that subtree dangle.
void VxXmlElement::RemoveNode(VxXmlElement& child) {
    if (!m_element || !child.m_element || child.m_element->Parent() != m_element) return;
    // The parser deletes recursively, one call per level, so a deep subtree is flattened first to
    // keep the stack small.
    xd::FlattenIfDeep(child.m_element);
    m_element->DeleteChild(child.m_element);
    child.m_element = nullptr;  // the caller's handle must not point at freed memory
}

void VxXmlElement::RemoveAllChildNode() {
    if (!m_element) return;
    // Flattening moves nodes only within the child at hand, so the sibling list walked here does
    // not change.
    for (tinyxml2::XMLNode* child = m_element->FirstChild(); child; child = child->NextSibling()) {
        xd::FlattenIfDeep(child);
    }
    m_element->DeleteChildren();
}

VxXmlElement VxXmlElement::FirstChildElement(const std::string& name) const { return FirstNode(name); }

VxXmlElement VxXmlElement::LastChildElement(const std::string& name) const { return LastNode(name); }

// Appends an empty element as the last child. Gives 1 on success and 0 for a null handle, an empty
// name or a failure.
int VxXmlElement::InsertNewChildElement(const std::string& name) {
    return Guarded("VxXmlElement::InsertNewChildElement", 0,
                   [&] { return xd::InsertNewChildElement(m_element, name); });
}

// Unlike AppendNode, this does not create a missing document: the text is then skipped and the
// child is linked without it. A null `child` makes the call do nothing.
void VxXmlElement::InsertEndChild(VxXMLDocument& doc, VxXmlElement* child, const std::string& text) {
    GuardedVoid("VxXmlElement::InsertEndChild", [&] {
        xd::InsertChildWithText(doc.m_document, m_element, child ? child->m_element : nullptr, text, false);
    });
}

// Both insertions go to the front: adding <c>b</c> with the text "a" puts "a" before "b" inside
// <c>, and <c> before this element's other children.
void VxXmlElement::InsertFirstChild(VxXMLDocument& doc, VxXmlElement* child, const std::string& text) {
    GuardedVoid("VxXmlElement::InsertFirstChild", [&] {
        xd::InsertChildWithText(doc.m_document, m_element, child ? child->m_element : nullptr, text, true);
    });
}
