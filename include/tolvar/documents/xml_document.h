// XML documents through narrow strings: load, walk, edit, print and save. Texts are UTF-8 and go
// to the parser byte for byte; file paths are in the ANSI code page.
//
// VxXMLDocument owns the tree. VxXmlElement and VxXmlAttribute are plain handles (a pointer
// into that tree): they are copied freely and stay valid only while the document lives and
// their node is not deleted. Parse, LoadFile, InsertDeclaration(path), CreateNewXmlFile and the
// document's destructor clear the tree, so every handle taken before them is invalid afterwards.
//
// Every operation accepts an empty document wrapper or a null handle: it then returns an empty
// or null result or an error code and changes nothing. Nothing here throws: an allocation
// failure gives the operation's empty or failure result, changes nothing, and writes one log
// line. Trees of any depth are freed safely; Print and SaveFile refuse a tree deeper than
// 10000 levels (with a log line), since printing recurses once per level.
#pragma once

#include <cstdint>
#include <string>

#include "tolvar/export.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
class XMLAttribute;
class XMLText;
}  // namespace tinyxml2

// Results of the document's load, parse, save and declaration operations. 0 to 18 are the
// parser's own codes, passed through unchanged; 14, 15 and 16 are also used by the wrapper itself
// (see the aliases), and 20 is the wrapper's.
enum VxXmlError : int {
    VX_XML_SUCCESS = 0,
    VX_XML_NO_ATTRIBUTE = 1,
    VX_XML_WRONG_ATTRIBUTE_TYPE = 2,
    VX_XML_ERROR_FILE_NOT_FOUND = 3,
    VX_XML_ERROR_FILE_COULD_NOT_BE_OPENED = 4,
    VX_XML_ERROR_FILE_READ_ERROR = 5,
    VX_XML_ERROR_PARSING_ELEMENT = 6,
    VX_XML_ERROR_PARSING_ATTRIBUTE = 7,
    VX_XML_ERROR_PARSING_TEXT = 8,
    VX_XML_ERROR_PARSING_CDATA = 9,
    VX_XML_ERROR_PARSING_COMMENT = 10,
    VX_XML_ERROR_PARSING_DECLARATION = 11,
    VX_XML_ERROR_PARSING_UNKNOWN = 12,
    VX_XML_ERROR_EMPTY_DOCUMENT = 13,
    VX_XML_ERROR_MISMATCHED_ELEMENT = 14,
    VX_XML_ERROR_PARSING = 15,
    VX_XML_CAN_NOT_CONVERT_TEXT = 16,
    VX_XML_NO_TEXT_NODE = 17,
    VX_XML_ELEMENT_DEPTH_EXCEEDED = 18,

    // The wrapper's own failures.
    VX_XML_NOT_CREATED = 14,        // InsertDeclaration(path) inserted nothing, or CreateNewXmlFile
                                    // got empty or unparsable content or had no document
    VX_XML_NO_DOCUMENT_OBJECT = 15, // Parse or LoadFile could not create the document object
    VX_XML_EMPTY_ARGUMENT = 16,     // empty path or text, or SaveFile with no document
    VX_XML_SAVE_FAILED = 20,        // the file could not be written
};

class VxXMLDocument;
class VxXmlAttribute;

// A handle to one element (null = no element).
class TOLVAR_API VxXmlElement {
public:
    VxXmlElement();
    VxXmlElement(tinyxml2::XMLElement* element);
    VxXmlElement(const VxXmlElement& other);
    VxXmlElement& operator=(const VxXmlElement& other);
    ~VxXmlElement();

    bool IsElementNull() const;

    // Tag name and its length in bytes.
    std::string Name() const;
    std::uint64_t NameSize() const;
    // The element's text: the value of its first non-comment child when that is a text node,
    // else "" (so text that follows a child element is not seen). Value and GetText agree.
    std::string Value() const;
    std::string GetText() const;
    std::uint64_t ValueSize() const;

    // Renames the element; an empty name does nothing.
    void SetName(const std::string& name);
    // Replaces the leading text child's value or inserts a text node as first child. An empty
    // text does nothing (text cannot be cleared this way).
    void SetNodeValue(const std::string& text);

    // Value of the named attribute; "" when the name is empty or the attribute is absent.
    std::string Attribute(const std::string& name) const;
    // Empty name: the first attribute; else the attribute of that name (null when absent).
    VxXmlAttribute FirstAttribute(const std::string& name) const;
    // Both non-empty: sets the attribute, adding it at the end of the list when absent.
    void AppendAttribute(const std::string& name, const std::string& value);
    // Removes the named attribute if present; handles to it are invalid afterwards.
    void DeleteAttribute(const std::string& name);

    // First / last child element with that name (empty name: of any name).
    VxXmlElement FirstNode(const std::string& name) const;
    VxXmlElement LastNode(const std::string& name) const;
    // Next sibling element with that name (empty name: any).
    VxXmlElement NextSiblingElement(const std::string& name) const;

    // Makes `child`'s element this element's last child (moving it when it is linked elsewhere).
    // Refused when it belongs to another document, or is this element or one of its ancestors.
    void AppendNode(VxXmlElement* child);
    // Creates `doc`'s document if needed, makes a new element `name` in it (with `text` as its
    // only child when not empty) and appends it here. An empty name does nothing.
    void AppendNode(VxXMLDocument& doc, const std::string& name, const std::string& text);
    // Moves `add` to follow the child `after` (appends it when `after` is the last child).
    // Nothing when `after` is not a child of this element, `add` belongs to another document,
    // is `after` itself, or is this element or one of its ancestors.
    void InsertNode(VxXmlElement after, VxXmlElement add);
    // Deletes `child`'s element and its subtree when it is a child of this element, and then
    // nulls `child`; otherwise nothing. Other handles into that subtree become invalid.
    void RemoveNode(VxXmlElement& child);
    // Deletes every child node; handles to them become invalid.
    void RemoveAllChildNode();

private:
    friend class VxXMLDocument;

    VxXmlElement FirstChildElement(const std::string& name) const;
    VxXmlElement LastChildElement(const std::string& name) const;
    // 1 when a new element `name` was created and appended as last child, else 0.
    int InsertNewChildElement(const std::string& name);
    // Puts `child` last / first under this element, after giving it a text node with `text`
    // (cut at its first NUL) as its last / first child when `text` is not empty.
    void InsertEndChild(VxXMLDocument& doc, VxXmlElement* child, const std::string& text);
    void InsertFirstChild(VxXMLDocument& doc, VxXmlElement* child, const std::string& text);

    friend struct VxXmlLayout;  // compile-time check of the field layout
    tinyxml2::XMLElement* m_element;
};

// A handle to one attribute of an element (null = no attribute).
class TOLVAR_API VxXmlAttribute {
public:
    VxXmlAttribute(tinyxml2::XMLAttribute* attribute = nullptr);
    VxXmlAttribute(const VxXmlAttribute& other);
    VxXmlAttribute& operator=(const VxXmlAttribute& other);
    ~VxXmlAttribute();

    bool IsAttributeNull() const;
    // Name and value ("" for a null handle) and their lengths in bytes.
    std::string Name() const;
    std::string Value() const;
    std::uint64_t NameSize() const;
    std::uint64_t ValueSize() const;
    // Sets the value (an empty value is allowed).
    void SetAttribute(const std::string& value);
    // The next attribute of the same element, or null.
    VxXmlAttribute NextAttribute() const;

private:
    friend struct VxXmlLayout;  // compile-time check of the field layout
    tinyxml2::XMLAttribute* m_attribute;
};

// Owns one XML document, created on the first operation that needs it.
class TOLVAR_API VxXMLDocument {
public:
    VxXMLDocument();
    ~VxXMLDocument();
    VxXMLDocument(const VxXMLDocument&) = delete;
    VxXMLDocument& operator=(const VxXMLDocument&) = delete;

    // True while no document object exists.
    bool IsDocumentNull() const;

    // Replaces the content with `text` (up to its first NUL): 0, or the parser's code; 16 for
    // an empty text, 15 when the document cannot be created or memory runs out (the content is
    // then cleared).
    VxXmlError Parse(const std::string& text);
    // Replaces the content with the file at the ANSI `path`: 0, or the parser's code (3 for a
    // missing file, 13 for a file without XML); 16 for an empty path, 15 as for Parse.
    VxXmlError LoadFile(const std::string& path);
    // Writes the document, indented, to the ANSI `path`: 0; 16 for an empty path or no
    // document; 20 when the file cannot be written (or the tree is too deep to print).
    VxXmlError SaveFile(const std::string& path);

    // The first top-level element (null when there is none).
    VxXmlElement RootElement() const;
    // The first top-level element with that name (empty name: of any name).
    VxXmlElement FirstNode(const std::string& name) const;
    // Creates the document if needed; a new element owned by it and not yet linked anywhere
    // (null for an empty name). An unlinked element is freed with the document's content.
    VxXmlElement NewElement(const std::string& name);
    // A new unlinked text node, or null when there is no document or the text is empty.
    tinyxml2::XMLText* NewText(const std::string& text);
    // Appends the element at the top level, after any declaration or existing root.
    void InsertEndChild(VxXmlElement* element);

    // Creates the document if needed and puts the declaration
    // xml version="1.0" encoding="UTF-8" first.
    void InsertDeclaration();
    // Loads the file at `path` like LoadFile; only when it exists and holds no XML (13) is the
    // declaration inserted and 0 returned. Anything else, success included, returns 14, as does
    // an empty path. The file is not written.
    VxXmlError InsertDeclaration(const std::string& path);

    // The indented text of the document, followed by one NUL character (its length is the
    // text's length plus one). With no document, a tree too deep or no memory for the text,
    // `out` is left untouched.
    void Print(std::string& out);

    // Parses `content` into the document (replacing it) and saves it to `path`: 0; 14 for empty
    // or unparsable content (nothing is written); 16 for an empty path (the content is still
    // parsed into the document); 20 when the file cannot be written.
    VxXmlError CreateNewXmlFile(const std::string& path, std::string content);

private:
    friend class VxXmlElement;

    // Creates the document object when there is none; an allocation failure leaves it null.
    void InitXmlDocument();

    friend struct VxXmlLayout;  // compile-time check of the field layout
    tinyxml2::XMLDocument* m_document;
};
