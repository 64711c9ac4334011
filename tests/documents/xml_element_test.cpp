/*
 * Exercises the VxXmlElement and VxXmlAttribute handles on small parsed documents: walking by
 * name, reading values, editing, moving and removing. A handle refers to a node of a
 * VxXMLDocument, so an edit through one handle shows through its copies and in what Print gives.
 * The tests change a tree through its handles and compare the outcome with the lists from Children
 * and Attributes or with the printed text. Moves that would break the tree or mix two documents
 * must leave both as they were. Parsing again replaces the tree, after which handles have to be
 * fetched anew.
 */
#include "tolvar/documents/xml_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Printed(VxXMLDocument& doc) {
    std::string out;
    doc.Print(out);
    if (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

// The names of the child elements, in order.
std::string Children(const VxXmlElement& parent) {
    std::string names;
    // An empty name matches any element, and text and comments are passed over. Each name is
    // followed by a space, so a list of a and b reads "a b " with the trailing one.
    for (VxXmlElement e = parent.FirstNode(""); !e.IsElementNull(); e = e.NextSiblingElement("")) {
        names += e.Name() + ' ';
    }
    return names;
}

// Walks the attributes in order from the first one, since an empty name selects it whatever it is
// called; a=1 and b=2 give "a=1 b=2 ".
std::string Attributes(const VxXmlElement& element) {
    std::string list;
    for (VxXmlAttribute a = element.FirstAttribute(""); !a.IsAttributeNull(); a = a.NextAttribute()) {
        list += a.Name() + '=' + a.Value() + ' ';
    }
    return list;
}

// Neither reads nor edits on a null handle may fail: reads give empty strings, sizes of 0 or
// further null handles, so lookups can be chained without checks in between.
TEST(XmlHandles, NullHandlesGiveEmptyResultsAndChangeNothing) {
    VxXmlElement e;
    EXPECT_TRUE(e.IsElementNull());
    EXPECT_EQ(e.Name(), "");
    EXPECT_EQ(e.NameSize(), 0u);
    EXPECT_EQ(e.Value(), "");
    EXPECT_EQ(e.GetText(), "");
    EXPECT_EQ(e.ValueSize(), 0u);
    EXPECT_EQ(e.Attribute("a"), "");
    EXPECT_TRUE(e.FirstAttribute("").IsAttributeNull());
    EXPECT_TRUE(e.FirstAttribute("a").IsAttributeNull());
    EXPECT_TRUE(e.FirstNode("").IsElementNull());
    EXPECT_TRUE(e.LastNode("").IsElementNull());
    EXPECT_TRUE(e.NextSiblingElement("").IsElementNull());
    e.SetName("n");
    e.SetNodeValue("v");
    e.AppendAttribute("a", "1");
    e.DeleteAttribute("a");
    e.AppendNode(nullptr);
    VxXmlElement other;
    e.AppendNode(&other);
    e.InsertNode(other, other);
    e.RemoveNode(other);
    e.RemoveAllChildNode();
    EXPECT_TRUE(e.IsElementNull());
    EXPECT_EQ(e.Name(), "");

    // AppendNode on a null handle still makes the element in the document, linked nowhere.
    VxXMLDocument doc;
    e.AppendNode(doc, "orphan", "text");
    EXPECT_FALSE(doc.IsDocumentNull());
    EXPECT_EQ(Printed(doc), "");

    VxXmlAttribute a;
    EXPECT_TRUE(a.IsAttributeNull());
    EXPECT_EQ(a.Name(), "");
    EXPECT_EQ(a.Value(), "");
    EXPECT_EQ(a.NameSize(), 0u);
    EXPECT_EQ(a.ValueSize(), 0u);
    a.SetAttribute("x");
    EXPECT_TRUE(a.NextAttribute().IsAttributeNull());

    // A live element with null or empty arguments changes nothing.
    ASSERT_EQ(doc.Parse("<r a=\"1\"><c/></r>"), 0);
    VxXmlElement r = doc.RootElement();
    r.AppendNode(nullptr);
    r.AppendNode(&other);
    r.InsertNode(other, r.FirstNode(""));
    r.InsertNode(r.FirstNode(""), other);
    r.RemoveNode(other);
    r.AppendNode(doc, "", "text");
    r.SetName("");
    r.AppendAttribute("", "v");
    // AppendAttribute ignores an empty value, but SetAttribute on an existing attribute accepts
    // one.
    r.AppendAttribute("b", "");
    r.DeleteAttribute("");
    EXPECT_EQ(r.Attribute(""), "");
    EXPECT_EQ(Printed(doc), "<r a=\"1\">\n    <c/>\n</r>\n");
}

TEST(XmlHandles, WalkingByName) {
    VxXMLDocument doc;
    // The comment and text in front of the first element must not be returned by FirstNode, and
    // the i values tell apart elements with the same name.
    ASSERT_EQ(doc.Parse("<r><!--c-->text<a i=\"1\"/><b/><a i=\"2\"/><b/><a i=\"3\"><x/></a></r>"), 0);
    VxXmlElement r = doc.RootElement();
    EXPECT_EQ(r.NameSize(), 1u);
    EXPECT_EQ(Children(r), "a b a b a ");
    EXPECT_EQ(r.FirstNode("").Attribute("i"), "1");
    EXPECT_EQ(r.FirstNode("b").NextSiblingElement("").Attribute("i"), "2");
    EXPECT_EQ(r.FirstNode("a").NextSiblingElement("a").Attribute("i"), "2");
    EXPECT_EQ(r.LastNode("").Attribute("i"), "3");
    EXPECT_EQ(r.LastNode("b").NextSiblingElement("").Attribute("i"), "3");
    EXPECT_TRUE(r.LastNode("b").NextSiblingElement("b").IsElementNull());
    EXPECT_TRUE(r.FirstNode("x").IsElementNull());  // children only, not grandchildren
    EXPECT_TRUE(r.FirstNode("none").IsElementNull());
    EXPECT_TRUE(r.LastNode("none").IsElementNull());
}

// Comments in front are skipped, and the first other child decides: text gives its content, an
// element gives an empty value even if text follows it.
TEST(XmlHandles, ValueIsTheLeadingTextPastComments) {
    struct Case {
        const char* xml;
        const char* value;
    } cases[] = {
        {"<e>plain</e>", "plain"},
        {"<e><!--note-->after comment</e>", "after comment"},
        {"<e><!--a--><!--b-->two comments</e>", "two comments"},
        {"<e><c/>after element</e>", ""},
        {"<e><!--only--></e>", ""},
        {"<e/>", ""},
        {"<e><![CDATA[<raw> & text]]></e>", "<raw> & text"},
        {"<e>&lt;esc&gt; &amp; &#x4E2D;</e>", "<esc> & \xe4\xb8\xad"},
        {"<e>  spaced\n text  </e>", "  spaced\n text  "},  // white space is kept
    };
    for (const Case& c : cases) {
        VxXMLDocument doc;
        ASSERT_EQ(doc.Parse(c.xml), 0) << c.xml;
        EXPECT_EQ(doc.RootElement().Value(), c.value) << c.xml;
        EXPECT_EQ(doc.RootElement().GetText(), c.value) << c.xml;
        // Sizes are in bytes of the decoded text: the entity case yields 8 ASCII bytes plus 3 for
        // the UTF-8 character, 11 in all.
        EXPECT_EQ(doc.RootElement().ValueSize(), std::string(c.value).size()) << c.xml;
    }
}

TEST(XmlHandles, SetNameAndSetNodeValue) {
    VxXMLDocument doc;
    ASSERT_EQ(doc.Parse("<r><t>old</t><e><c/></e></r>"), 0);
    VxXmlElement t = doc.RootElement().FirstNode("t");
    // An empty value is ignored, so this call cannot be used to clear the text.
    t.SetNodeValue("");
    EXPECT_EQ(t.Value(), "old");
    // The new text replaces the old instead of being added to it, and is kept raw; escaping
    // happens when printing.
    t.SetNodeValue("new & <improved>");
    EXPECT_EQ(t.Value(), "new & <improved>");
    t.SetName("renamed");
    EXPECT_EQ(t.Name(), "renamed");

    VxXmlElement e = doc.RootElement().FirstNode("e");
    e.SetNodeValue("first");  // goes in front of the child element
    EXPECT_EQ(e.Value(), "first");
    EXPECT_EQ(Printed(doc), "<r>\n    <renamed>new &amp; &lt;improved&gt;</renamed>\n"
                            "    <e>first<c/></e>\n</r>\n");
}

TEST(XmlHandles, Attributes) {
    VxXMLDocument doc;
    ASSERT_EQ(doc.Parse("<e a=\"1\" b=\"2\"/>"), 0);
    VxXmlElement e = doc.RootElement();
    EXPECT_EQ(Attributes(e), "a=1 b=2 ");
    EXPECT_EQ(e.FirstAttribute("b").Value(), "2");
    EXPECT_TRUE(e.FirstAttribute("zz").IsAttributeNull());
    EXPECT_EQ(e.Attribute("zz"), "");

    // A name that is already present is overwritten and keeps its place, so the order below still
    // starts with a.
    e.AppendAttribute("a", "changed");  // in place
    e.AppendAttribute("c", "\xc3\xa9");  // at the end
    EXPECT_EQ(Attributes(e), "a=changed b=2 c=\xc3\xa9 ");
    EXPECT_EQ(e.FirstAttribute("c").ValueSize(), 2u);
    EXPECT_EQ(e.FirstAttribute("c").NameSize(), 1u);

    VxXmlAttribute b = e.FirstAttribute("b");
    b.SetAttribute("");  // an empty value is allowed
    EXPECT_EQ(e.Attribute("b"), "");
    EXPECT_FALSE(e.FirstAttribute("b").IsAttributeNull());
    b.SetAttribute("q\"<&");
    // Quote, less-than and ampersand are escaped only in the printed text; the handles keep giving
    // the raw characters, as the last list in this test shows.
    EXPECT_EQ(Printed(doc), "<e a=\"changed\" b=\"q&quot;&lt;&amp;\" c=\"\xc3\xa9\"/>\n");

    e.DeleteAttribute("a");
    e.DeleteAttribute("absent");
    EXPECT_EQ(Attributes(e), "b=q\"<& c=\xc3\xa9 ");
}

TEST(XmlHandles, AppendNodeBuildsAndMovesElements) {
    VxXMLDocument doc;
    ASSERT_EQ(doc.Parse("<r><a/><b><c/></b></r>"), 0);
    VxXmlElement r = doc.RootElement();
    r.AppendNode(doc, "new", "text");
    // An empty text adds no text child, so bare prints as an empty element.
    r.AppendNode(doc, "bare", "");
    EXPECT_EQ(Children(r), "a b new bare ");
    EXPECT_EQ(r.FirstNode("new").Value(), "text");
    EXPECT_EQ(Printed(doc), "<r>\n    <a/>\n    <b>\n        <c/>\n    </b>\n"
                            "    <new>text</new>\n    <bare/>\n</r>\n");

    // A linked element moves; so does a new one.
    VxXmlElement a = r.FirstNode("a");
    VxXmlElement b = r.FirstNode("b");
    // A node has one parent at a time: a leaves the list of r and becomes the last child of b.
    b.AppendNode(&a);
    EXPECT_EQ(Children(r), "b new bare ");
    EXPECT_EQ(Children(b), "c a ");
    VxXmlElement loose = doc.NewElement("loose");
    r.AppendNode(&loose);
    EXPECT_EQ(Children(r), "b new bare loose ");

    // Never under itself or its own descendant (that would cut the branch out of the tree),
    // never from another document.
    const std::string before = Printed(doc);
    b.AppendNode(&b);
    VxXmlElement c = b.FirstNode("c");
    // r is the parent of b and so an ancestor of c; the check must look further up than the direct
    // parent.
    c.AppendNode(&r);
    c.AppendNode(&b);
    VxXMLDocument other;
    VxXmlElement foreign = other.NewElement("foreign");
    r.AppendNode(&foreign);
    // Naming another document here adds nothing under r, since an element belongs to the document
    // that made it.
    r.AppendNode(other, "made-elsewhere", "x");
    EXPECT_EQ(Printed(doc), before);
    b.RemoveAllChildNode();  // still a sound tree to delete
    EXPECT_EQ(Children(b), "");
}

TEST(XmlHandles, InsertNode) {
    struct Case {
        const char* after;  // child of r to insert after ("" = a handle from elsewhere)
        const char* add;
        const char* order;
    } cases[] = {
        {"a", "c", "a c b "},    // moved to follow `after`
        {"c", "a", "b c a "},    // `after` is the last child: appended
        {"b", "b", "a b c "},    // the same node: nothing
        {"b", "c", "a b c "},    // already follows `after`, as the last child: nothing
        {"a", "b", "a b c "},    // already follows `after`: nothing
        {"x", "c", "a b c "},    // `after` is a grandchild, not a child: nothing
        {"a", "x", "a x b c "},  // a grandchild moves up
        {"a", "r", "a b c "},    // the element itself: nothing
        {"a", "doc2", "a b c "}, // another document: nothing
    };
    for (const Case& c : cases) {
        VxXMLDocument doc;
        ASSERT_EQ(doc.Parse("<r><a/><b/><c><x/></c></r>"), 0);
        VxXMLDocument doc2;
        ASSERT_EQ(doc2.Parse("<doc2/>"), 0);
        VxXmlElement r = doc.RootElement();
        // Maps the names in the table to handles. r, x and doc2 need their own lines because
        // FirstNode looks at direct children of r and would give a null handle for them.
        auto find = [&](const std::string& name) {
            if (name == "r") return r;
            if (name == "x") return r.FirstNode("c").FirstNode("x");
            if (name == "doc2") return doc2.RootElement();
            return r.FirstNode(name);
        };
        // For after = a and add = x, x is taken out from under c and placed behind a, giving "a x
        // b c "; c itself stays, now without a child.
        r.InsertNode(find(c.after), find(c.add));
        EXPECT_EQ(Children(r), c.order) << c.after << " " << c.add;
        EXPECT_EQ(doc2.RootElement().Name(), "doc2");
    }

    // An ancestor is never moved below its descendant.
    VxXMLDocument doc;
    ASSERT_EQ(doc.Parse("<r><a><b><c/></b></a></r>"), 0);
    VxXmlElement a = doc.RootElement().FirstNode("a");
    VxXmlElement b = a.FirstNode("b");
    // c is a valid child of b to insert after, but a contains b, so moving it there would cut the
    // branch off from r in a loop.
    b.InsertNode(b.FirstNode("c"), a);
    EXPECT_EQ(Printed(doc), "<r>\n    <a>\n        <b>\n            <c/>\n        </b>\n    </a>\n</r>\n");
}

TEST(XmlHandles, RemoveNodeOnlyTakesOwnChildrenAndNullsTheHandle) {
    VxXMLDocument doc;
    ASSERT_EQ(doc.Parse("<r><a><deep/></a><b/></r>"), 0);
    VxXmlElement r = doc.RootElement();
    VxXmlElement deep = r.FirstNode("a").FirstNode("deep");
    // RemoveNode sets the handle it is given to null when it deletes, so a handle that is still
    // live shows that nothing was removed.
    r.RemoveNode(deep);  // a grandchild: nothing
    EXPECT_FALSE(deep.IsElementNull());
    EXPECT_EQ(deep.Name(), "deep");
    r.RemoveNode(r);  // itself: nothing
    EXPECT_EQ(r.Name(), "r");
    VxXmlElement loose = doc.NewElement("loose");
    r.RemoveNode(loose);  // linked nowhere: nothing
    EXPECT_EQ(loose.Name(), "loose");
    EXPECT_EQ(Children(r), "a b ");

    VxXmlElement a = r.FirstNode("a");
    VxXmlElement b = r.FirstNode("b");
    r.RemoveNode(a);
    EXPECT_TRUE(a.IsElementNull());  // the handle no longer points into freed memory
    EXPECT_EQ(Children(r), "b ");
    EXPECT_EQ(b.Name(), "b");  // handles to other nodes stay good
    r.RemoveNode(a);           // again: nothing
    EXPECT_EQ(Printed(doc), "<r>\n    <b/>\n</r>\n");
}

TEST(XmlHandles, RemoveAllChildNodeTakesTextCommentsAndElements) {
    VxXMLDocument doc;
    ASSERT_EQ(doc.Parse("<r a=\"1\">t<!--c--><e><f/></e>tail</r>"), 0);
    VxXmlElement r = doc.RootElement();
    r.RemoveAllChildNode();
    EXPECT_EQ(Printed(doc), "<r a=\"1\"/>\n");
    // The attributes outlast the removal of the children, and the emptied element still takes new
    // ones.
    r.AppendNode(doc, "again", "");
    EXPECT_EQ(Children(r), "again ");
}

TEST(XmlHandles, HandlesFollowTheirNodesThroughEdits) {
    VxXMLDocument doc;
    ASSERT_EQ(doc.Parse("<r><a k=\"v\"/><b/><c/></r>"), 0);
    VxXmlElement r = doc.RootElement();
    VxXmlElement a = r.FirstNode("a");
    VxXmlElement c = r.FirstNode("c");
    VxXmlAttribute k = a.FirstAttribute("k");
    VxXmlElement copy;
    // The copy refers to the same node as a, it does not duplicate it, which is why the new name
    // shows up through copy.
    copy = a;
    copy = copy;  // self-assignment keeps the handle

    // Renaming, moving and editing siblings keep every handle on its node.
    a.SetName("a2");
    EXPECT_EQ(copy.Name(), "a2");
    r.InsertNode(c, a);
    EXPECT_EQ(Children(r), "b c a2 ");
    EXPECT_EQ(k.Value(), "v");
    VxXmlElement b = r.FirstNode("b");
    r.RemoveNode(b);
    EXPECT_EQ(c.NextSiblingElement("").Name(), "a2");
    a.AppendAttribute("k2", "w");
    // k was taken when the element had one attribute; NextAttribute looks at the present list and
    // finds the one added since.
    EXPECT_EQ(k.NextAttribute().Value(), "w");

    // A new parse replaces the tree: handles must be taken again.
    ASSERT_EQ(doc.Parse("<fresh><child/></fresh>"), 0);
    EXPECT_EQ(doc.RootElement().Name(), "fresh");
    EXPECT_EQ(Children(doc.RootElement()), "child ");
}

}  // namespace
