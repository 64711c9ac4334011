// Pieces of the XML wrapper that work on the parser's nodes directly, kept apart so that the
// white-box tests can reach what the public classes keep private.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <tinyxml2.h>

namespace VxTolvar {
namespace xml_detail {

// tinyxml2 reads a null pointer as "any name".
inline const char* NameOrAny(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

// A text from the parser, which may hand back null.
inline std::string Text(const char* text) { return text ? std::string(text) : std::string(); }
// Its length in bytes, without copying it.
inline std::uint64_t TextSize(const char* text) { return text ? std::strlen(text) : 0; }

// Prints `doc`, indented, into `file`: true only when the parser reports success and the stream
// took every byte (the printer itself does not look at write errors, so a full disk would pass).
bool PrintToFile(tinyxml2::XMLDocument* doc, std::FILE* file);

// True when `node` is `element` itself or one of its ancestors: linking it under `element` would
// close a loop and cut the whole branch out of the document.
bool IsSelfOrAncestor(const tinyxml2::XMLNode* node, const tinyxml2::XMLNode* element);

// Makes `child` the last (or first) child of `parent`, refusing loops and foreign documents
// (the parser refuses those itself).
void LinkChild(tinyxml2::XMLElement* parent, tinyxml2::XMLElement* child, bool first);

// 1 when a new element `name` was made in `parent`'s document and appended to it, else 0.
int InsertNewChildElement(tinyxml2::XMLElement* parent, const std::string& name);

// Gives `child` a text node of `doc` holding `text` up to its first NUL (as its last or first
// child; none when that text is empty or `doc` is null), then links `child` last or first under
// `parent`. Nothing at all when `parent` or `child` is null or the link would close a loop.
void InsertChildWithText(tinyxml2::XMLDocument* doc, tinyxml2::XMLElement* parent,
                         tinyxml2::XMLElement* child, const std::string& text, bool first);

// The parser frees a node's old text before it allocates the new copy, and links a new
// attribute before it names it: an allocation failure in between would leave a null text in
// the tree, which later lookups and printing read. So the operations that replace a text first
// check that a block for `text` can be had at all, and change nothing when it cannot.
bool CanHold(const std::string& text) noexcept;
// The line Guarded writes for an allocation failure, for the refusals of CanHold.
void LogOutOfMemory(const char* operation) noexcept;

// The deepest tree Print and SaveFile take. The parser's printer recurses once per level (64
// bytes of stack each), so a tree built deep enough through the API would overflow the stack
// while it is written; at this depth it needs well under a megabyte. (The parser itself reads
// no file deeper than 100 levels.)
constexpr int kMaxPrintDepth = 10000;

// True when some node below `top` (a document or any node) lies more than `limit` levels below
// it. Walks without recursing, and stops at the first node too deep.
bool DeeperThan(const tinyxml2::XMLNode* top, int limit);

// Makes every node below `top` a direct child of `top`, in linear time and without allocating.
// The parser frees a subtree recursively, so a tree built some ten thousand levels deep through
// the API would overflow the stack when deleted; flattened first, it is freed one level deep.
// Only for a subtree about to be deleted: the order of the nodes is lost.
void FlattenForDelete(tinyxml2::XMLNode* top);

// The deepest subtree the parser is left to free by itself, recursively (a few hundred bytes of
// stack per level). Shallower trees keep the parser's own order of freeing: flattening moves
// nodes, so their memory would return to the parser's pools out of order and the next tree
// read into the document would be laid out scattered, slowing every later walk of it.
constexpr int kMaxRecursiveDeleteDepth = 256;

// FlattenForDelete(top) when some node lies more than kMaxRecursiveDeleteDepth levels below it.
void FlattenIfDeep(tinyxml2::XMLNode* top);

// Flattens, where they are deep (FlattenIfDeep), the trees `doc` frees when it clears (its
// own, and each node made but never linked into it), before the destructor, Parse or LoadFile
// clear it.
void FlattenDocumentForClear(tinyxml2::XMLDocument* doc);

// Deletes `doc` with its whole tree, however deep; null does nothing.
void DeleteDocument(tinyxml2::XMLDocument* doc);

}  // namespace xml_detail
}  // namespace VxTolvar
