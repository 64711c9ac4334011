// Attribute handles.
#include "tolvar/documents/xml_document.h"

#include "documents/xml_internal.h"

using VxTolvar::xml_detail::Text;

VxXmlAttribute::VxXmlAttribute(tinyxml2::XMLAttribute* attribute) : m_attribute(attribute) {}
VxXmlAttribute::VxXmlAttribute(const VxXmlAttribute& other) = default;
VxXmlAttribute& VxXmlAttribute::operator=(const VxXmlAttribute& other) = default;
VxXmlAttribute::~VxXmlAttribute() = default;

bool VxXmlAttribute::IsAttributeNull() const { return m_attribute == nullptr; }

std::string VxXmlAttribute::Name() const { return m_attribute ? Text(m_attribute->Name()) : std::string(); }

std::string VxXmlAttribute::Value() const {
    return m_attribute ? Text(m_attribute->Value()) : std::string();
}

std::uint64_t VxXmlAttribute::NameSize() const { return Name().size(); }

std::uint64_t VxXmlAttribute::ValueSize() const { return Value().size(); }

void VxXmlAttribute::SetAttribute(const std::string& value) {
    if (m_attribute) m_attribute->SetAttribute(value.c_str());
}

VxXmlAttribute VxXmlAttribute::NextAttribute() const {
    if (!m_attribute) return VxXmlAttribute();
    // The parser hands out attributes as const; the element that owns them is not.
    return VxXmlAttribute(const_cast<tinyxml2::XMLAttribute*>(m_attribute->Next()));
}
