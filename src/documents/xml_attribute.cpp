// Attribute handles.
#include "tolvar/documents/xml_document.h"

#include "core/log.h"
#include "documents/xml_internal.h"

namespace xd = VxTolvar::xml_detail;
using VxTolvar::Guarded;
using VxTolvar::GuardedVoid;
using VxTolvar::xml_detail::Text;
using VxTolvar::xml_detail::TextSize;

// A handle only borrows the attribute: destroying it frees nothing, and copies refer to the same
// attribute, so a value set through one is seen through the others. It must not be used after the
// attribute or its element is deleted.
VxXmlAttribute::VxXmlAttribute(tinyxml2::XMLAttribute* attribute) : m_attribute(attribute) {}
VxXmlAttribute::VxXmlAttribute(const VxXmlAttribute& other) = default;
VxXmlAttribute& VxXmlAttribute::operator=(const VxXmlAttribute& other) = default;
VxXmlAttribute::~VxXmlAttribute() = default;

bool VxXmlAttribute::IsAttributeNull() const { return m_attribute == nullptr; }

std::string VxXmlAttribute::Name() const {
    if (!m_attribute) return std::string();
    return Guarded("VxXmlAttribute::Name", std::string(), [&] { return Text(m_attribute->Name()); });
}

std::string VxXmlAttribute::Value() const {
    if (!m_attribute) return std::string();
    return Guarded("VxXmlAttribute::Value", std::string(), [&] { return Text(m_attribute->Value()); });
}

// Measuring allocates nothing, so this runs outside Guarded, unlike Name.
std::uint64_t VxXmlAttribute::NameSize() const { return m_attribute ? TextSize(m_attribute->Name()) : 0; }

std::uint64_t VxXmlAttribute::ValueSize() const { return m_attribute ? TextSize(m_attribute->Value()) : 0; }

void VxXmlAttribute::SetAttribute(const std::string& value) {
    if (!m_attribute) return;
    // A refusal shows only in the log: the old value stays and the caller gets no result.
    if (!xd::CanHold(value)) return xd::LogOutOfMemory("VxXmlAttribute::SetAttribute");
    GuardedVoid("VxXmlAttribute::SetAttribute", [&] { m_attribute->SetAttribute(value.c_str()); });
}

// After the last attribute the parser returns null, so a loop can run until IsAttributeNull is
// true.
VxXmlAttribute VxXmlAttribute::NextAttribute() const {
    if (!m_attribute) return VxXmlAttribute();
    // The parser hands out attributes as const; the element that owns them is not.
    return VxXmlAttribute(const_cast<tinyxml2::XMLAttribute*>(m_attribute->Next()));
}
