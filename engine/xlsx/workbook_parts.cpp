/*
 * Traces an .xlsx package to the parts needed for reading its first sheet, and works out which
 * cell formats show dates. read_workbook_layout goes from the package relationships to the
 * workbook part, then through that part's own relationships to the sheet, shared strings and
 * styles; the styles name it returns is what read_date_styles takes. Each part is parsed whole
 * into a tree local to the function that reads it, so results are copied out as strings. A missing
 * relationships or styles part gives an empty result, while malformed XML throws DamagedWorkbook.
 */
#include "engine/xlsx/workbook_parts.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "engine/xlsx/number_formats.h"

namespace tallyport {

namespace {

constexpr uint64_t kMaxSmallPart = 64u << 20;

std::string_view local_name(const char* qualified) {
    const char* colon = std::strrchr(qualified, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(qualified);
}

// Gives a null node when nothing matches. A null node has no children and its attributes read as
// empty, so callers can chain lookups without checking each step.
pugi::xml_node child_named(pugi::xml_node parent, std::string_view name) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && local_name(n.name()) == name) return n;
    return {};
}

// The relationship id of a <sheet>: an attribute "id" in the relationships namespace, under
// whatever prefix the file uses.
std::string_view relationship_id(pugi::xml_node sheet) {
    for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute()) {
        std::string_view name = a.name();
        // Takes "r:id" but neither a plain "id" nor "xmlns:id", which would only declare a prefix
        // called "id".
        if (name.find(':') != std::string_view::npos && local_name(a.name()) == "id" &&
            name.substr(0, 6) != "xmlns:")
            return a.value();
    }
    return {};
}

// False means read_part gave no bytes, and each caller decides whether that matters; bad XML
// throws instead. load_buffer copies the bytes, so the tree outlives them.
bool parse_part(XlsxPackage& package, const std::string& part, pugi::xml_document& doc) {
    auto bytes = package.read_part(part, kMaxSmallPart);
    if (!bytes) return false;
    pugi::xml_parse_result result = doc.load_buffer(bytes->data(), bytes->size(), pugi::parse_default);
    if (!result)
        throw DamagedWorkbook("part \"" + part + "\" is not well-formed XML (" + result.description() + ")");
    return true;
}

struct Relationship {
    std::string type_suffix;  // the last segment of the type URI
    std::string target;       // resolved part name
};

std::unordered_map<std::string, Relationship> read_relationships(XlsxPackage& package,
                                                                 const std::string& source_part) {
    std::unordered_map<std::string, Relationship> out;
    pugi::xml_document doc;
    std::string rels_part = source_part.empty() ? "_rels/.rels" : relationships_part_of(source_part);
    if (!parse_part(package, rels_part, doc)) return out;
    pugi::xml_node root = doc.document_element();
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || local_name(n.name()) != "Relationship") continue;
        // An external target lies outside the package and has no part name to resolve.
        if (std::string_view(n.attribute("TargetMode").value()) == "External") continue;
        std::string_view type = n.attribute("Type").value();
        // Keeping only the last segment, such as "styles", lets the transitional and strict forms
        // of the type URI match alike.
        size_t slash = type.rfind('/');
        Relationship rel{std::string(slash == std::string_view::npos ? type : type.substr(slash + 1)),
                         resolve_part_target(source_part, n.attribute("Target").value())};
        // With a duplicate Id the first entry stays.
        out.try_emplace(n.attribute("Id").value(), std::move(rel));
    }
    return out;
}

std::string first_of_type(const std::unordered_map<std::string, Relationship>& rels, std::string_view type) {
    for (const auto& [id, rel] : rels)
        if (rel.type_suffix == type) return rel.target;
    return {};
}

bool xml_true(std::string_view v) { return v == "1" || v == "true" || v == "on"; }

}  // namespace

WorkbookLayout read_workbook_layout(XlsxPackage& package) {
    WorkbookLayout layout;
    std::string workbook = first_of_type(read_relationships(package, ""), "officeDocument");
    // Falls back to the conventional name; if that part is absent too, parse_part returns false
    // below and the package is no workbook.
    if (workbook.empty() || !package.has_part(workbook)) workbook = "xl/workbook.xml";
    pugi::xml_document doc;
    if (!parse_part(package, workbook, doc)) throw NotAWorkbook();

    pugi::xml_node root = doc.document_element();
    layout.date1904 = xml_true(child_named(root, "workbookPr").attribute("date1904").value());

    auto rels = read_relationships(package, workbook);
    pugi::xml_node first = child_named(child_named(root, "sheets"), "sheet");
    // A workbook without sheets leaves first_sheet empty, but a sheet whose id has no relationship
    // is an error.
    if (first) {
        auto it = rels.find(std::string(relationship_id(first)));
        if (it == rels.end()) throw DamagedWorkbook("the first sheet's part is not listed in the package");
        layout.first_sheet = it->second.target;
    }
    layout.shared_strings = first_of_type(rels, "sharedStrings");
    layout.styles = first_of_type(rels, "styles");
    // Some writers leave the relationships out; the parts still lie beside the workbook part.
    auto beside = [&](const char* file) {
        std::string p = resolve_part_target(workbook, file);
        return package.has_part(p) ? p : std::string();
    };
    if (layout.shared_strings.empty()) layout.shared_strings = beside("sharedStrings.xml");
    if (layout.styles.empty()) layout.styles = beside("styles.xml");
    return layout;
}

// Entry i belongs to the i-th <xf> of cellXfs, so every <xf> must add exactly one entry. Without a
// styles part the result is empty, so a cell's index can lie past its end.
std::vector<bool> read_date_styles(XlsxPackage& package, const std::string& styles_part) {
    std::vector<bool> out;
    if (styles_part.empty()) return out;
    pugi::xml_document doc;
    if (!parse_part(package, styles_part, doc)) return out;
    pugi::xml_node root = doc.document_element();

    std::unordered_map<int, bool> custom;  // numFmtId -> shows a date
    for (pugi::xml_node f = child_named(root, "numFmts").first_child(); f; f = f.next_sibling()) {
        if (f.type() != pugi::node_element || local_name(f.name()) != "numFmt") continue;
        custom[f.attribute("numFmtId").as_int(-1)] = is_date_format_code(f.attribute("formatCode").value());
    }
    for (pugi::xml_node xf = child_named(root, "cellXfs").first_child(); xf; xf = xf.next_sibling()) {
        if (xf.type() != pugi::node_element || local_name(xf.name()) != "xf") continue;
        int id = xf.attribute("numFmtId").as_int(0);
        auto it = custom.find(id);
        // The file's own definition wins over the built-in meaning: if it defines id 14 as "0.00",
        // that format shows no date.
        out.push_back(it != custom.end() ? it->second : is_builtin_date_format(id));
    }
    return out;
}

}  // namespace tallyport
