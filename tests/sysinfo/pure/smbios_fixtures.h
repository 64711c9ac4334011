// The synthesized SMBIOS tables of the tests, by name: well-formed machines and hostile tables.
// The decoder tests check each one's fields, and the dmidecode cross-check compares every one
// with what dmidecode prints from a dump of it.
#pragma once

#include <string>
#include <vector>

#include "smbios_writer.h"

namespace smbios_test {

struct NamedTable {
    std::string name;
    TableWriter table;
};

inline TableWriter FullMachine() {
    TableWriter w;
    w.Add(0, BiosBody(1, 2, 3), {"Firmware Works", "FW 1.23", "05/06/2024"});
    w.Add(1, SystemBody(1, 2, 3, 4, 5, 6), {"Veltrix", "Book 14", "V2", "SN-0042", "C233", "Book"});
    w.Add(2, BoardBody(1, 2, 3, 4, 5, 6), {"Veltrix Board", "MB-14", "1.0", "BSN-7", "Asset-B", "Bottom"});
    // Two contained elements of 3 bytes: the SKU's string number sits at 15h + 6 = 1Bh.
    w.Add(3, EnclosureBody(1, 10, 2, 3, 4, 2, 3, 5), {"Veltrix", "Chassis 2", "CSN-9", "Tag-3", "SKU-A"});
    w.Add(11, {7}, {"ABCDEFGHI1X1", "oem two", "oem three", "oem four", "oem five", "D65 0.3127", "Product Seven"});
    w.Add(32, {0, 0, 0, 0, 0, 0, 0});
    w.Add(127, {});
    return w;
}

inline std::vector<NamedTable> AllTables() {
    std::vector<NamedTable> tables;
    tables.push_back({"full machine", FullMachine()});
    {
        // Each type twice: the later structure's values are kept; OEM counts 9 then 5.
        TableWriter w;
        w.Add(0, BiosBody(1, 2, 3), {"Old Vendor", "0.1", "01/01/2000"});
        w.Add(11, {9}, {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"});
        w.Add(0, BiosBody(1, 2, 3, 24, 10, 2, 3, 14), {"New Vendor", "9.9", "12/31/2030"});
        w.Add(1, SystemBody(1, 2, 3, 4, 5, 6), {"A", "B", "C", "D", "E", "F"});
        w.Add(1, SystemBody(1, 2, 0, 4, 5, 6), {"G", "H", "I", "J", "K", "L"});
        w.Add(11, {5}, {"t1", "t2", "t3", "t4", "t5"});
        tables.push_back({"repeated types", w});
    }
    {
        // Length 25 ends with the wake-up type: UUID, but no SKU or family. Type 0 of 21 and 22
        // bytes: the release numbers only when both of their bytes are inside.
        TableWriter w;
        w.Add(1, SystemBody(1, 2, 3, 4, 5, 6, 25), {"M", "P", "V", "S", "SKU", "FAM"});
        w.Add(0, BiosBody(1, 2, 3, 21), {"Short BIOS", "v", "d"});
        w.Add(0, BiosBody(1, 2, 3, 22), {"Short BIOS 2", "v", "d"});
        w.Add(2, BoardBody(1, 2, 3, 4, 5, 6, 10), {"B1", "B2", "B3", "B4", "B5", "B6"});
        tables.push_back({"short formatted areas", w});
    }
    {
        // String numbers past the last string, and 0.
        TableWriter w;
        w.Add(1, SystemBody(1, 9, 0, 200), {"Only"});
        w.Add(2, BoardBody(2, 1, 3, 4, 5, 6), {"first", "second"});
        tables.push_back({"string numbers past the strings", w});
    }
    {
        // OEM counts of 0 and 255; a count of 255 with two strings.
        TableWriter w;
        w.Add(11, {0}, {"ignored"});
        w.Add(11, {255}, {"q1", "q2"});
        tables.push_back({"oem counts 0 and 255", w});
    }
    {
        // The contained elements push the SKU's offset past the formatted area.
        TableWriter w;
        w.Add(3, EnclosureBody(1, 3, 2, 3, 4, 4, 5, 5, 0x15 + 4), {"M", "V", "S", "A", "SKU"});
        w.Add(3, EnclosureBody(1, 0x83, 2, 3, 4, 255, 255, 5, 0x16), {"M2", "V2", "S2", "A2", "SKU2"});
        tables.push_back({"enclosure sku past the formatted area", w});
    }
    {
        // Desktop enclosure, no contained elements, SKU at 15h; a chassis-lock type.
        TableWriter w;
        w.Add(3, EnclosureBody(1, 3, 0, 0, 0, 0, 0, 2), {"Maker", "DESK-1"});
        w.Add(3, EnclosureBody(1, 0x83, 0, 0, 0, 0, 0, 2), {"Maker", "DESK-2"});
        tables.push_back({"desktop enclosures", w});
    }
    {
        // A formatted length below 4 ends the walk: the structure after it is never read.
        TableWriter w;
        w.Add(1, SystemBody(1, 2, 3, 4, 0, 0, 8), {"Before", "P", "V", "S"});
        w.Add(2, {}, {}, 3);
        w.Add(1, SystemBody(1, 2, 3, 4, 0, 0, 8), {"After", "P", "V", "S"});
        tables.push_back({"formatted length below 4", w});
    }
    {
        // The last structure's string set has no two NULs before the end.
        TableWriter w;
        w.Add(1, SystemBody(1, 2, 3, 4, 0, 0, 8), {"Kept", "P", "V", "S"});
        w.AddRaw(Bytes{2, 9, 0x40, 0, 1, 2, 3, 4, 5});
        w.AddText("Unterminated");
        tables.push_back({"string set without its end", w});
    }
    {
        // The formatted area runs past the end of the table.
        TableWriter w;
        w.Add(2, BoardBody(1, 2, 3, 4, 5, 6), {"Board", "P", "V", "S", "A", "L"});
        w.AddRaw(Bytes{1, 27, 0x41, 0, 1, 2, 3});
        tables.push_back({"formatted area past the end", w});
    }
    {
        // Structures after the end-of-table type are still walked; a string set that starts
        // with a NUL holds no strings.
        TableWriter w;
        w.Add(127, {});
        w.Add(2, BoardBody(1, 2, 3, 4, 5, 6), {"After End", "P", "V", "S", "A", "L"});
        w.Add(1, SystemBody(1, 2, 3, 4, 0, 0, 8));
        w.AddRaw(Bytes{1, 8, 0x42, 0, 1, 2, 1, 1, 0});
        w.AddText("hidden");
        w.AddRaw(Bytes{0, 0});
        tables.push_back({"after the end-of-table type", w});
    }
    tables.push_back({"no structures", TableWriter()});
    return tables;
}

}  // namespace smbios_test
