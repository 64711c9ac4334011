#include "tolvar/documents/json_helper.h"

#include <share.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "core/layout_check.h"
#include "core/log.h"
#include "documents/json_internal.h"

using VxTolvar::LogError;
using VxTolvar::LogInfo;
using VxTolvar::json_detail::JsonErrorsThrough;
using VxTolvar::json_detail::NothingThrough;
using VxTolvar::json_detail::TryParse;

namespace {
const char kCreate[] = "JsonHelper::CreateJsonRootHandle";
const char kContent[] = "JsonHelper::GetContentFromFile";

// A root the helper hands out, holding the roots loaded before it: a second load does not free
// the first document (its node pointers stay valid), yet everything is freed together at
// release, without a field beyond the two the class has.
struct HeldRoot : nlohmann::json {
    std::unique_ptr<HeldRoot> older;

    ~HeldRoot() {
        // Freed one by one: a caller that loads many times without releasing would otherwise
        // recurse once per document here.
        std::unique_ptr<HeldRoot> next = std::move(older);
        while (next) next = std::move(next->older);
    }
};

// The root field always holds a HeldRoot (or null).
HeldRoot* Held(nlohmann::json* root) { return static_cast<HeldRoot*>(root); }
}  // namespace

JsonHelper::JsonHelper() : root_(nullptr), content_(nullptr) {}

JsonHelper::~JsonHelper() { ReleaseJsonRootHandle(); }

// The tree itself does not move, so node pointers handed out earlier stay usable and now depend on
// the new owner. The source is left empty.
JsonHelper::JsonHelper(JsonHelper&& other) noexcept
    : root_(std::exchange(other.root_, nullptr)), content_(std::exchange(other.content_, nullptr)) {}

JsonHelper& JsonHelper::operator=(JsonHelper&& other) noexcept {
    // Without this test a self-assignment would free the document it is about to take.
    if (this != &other) {
        ReleaseJsonRootHandle();
        root_ = std::exchange(other.root_, nullptr);
        content_ = std::exchange(other.content_, nullptr);
    }
    return *this;
}

char* JsonHelper::GetContentFromFile(const std::string& path, size_t* length) {
    std::FILE* file = _fsopen(path.c_str(), "r", _SH_DENYWR);
    if (!file) return nullptr;
    char* content = nullptr;
    long long size = -1;
    if (_fseeki64(file, 0, SEEK_END) == 0) size = _ftelli64(file);
    _fseeki64(file, 0, SEEK_SET);
    if (size <= 0) {
        LogError(kContent, "local file size is not ok.");
    } else if (static_cast<unsigned long long>(size) >= static_cast<size_t>(-1) ||
               !(content = static_cast<char*>(std::calloc(static_cast<size_t>(size) + 1, 1)))) {
        LogError(kContent, "malloc file content failed.");
    } else {
        const size_t got = std::fread(content, 1, static_cast<size_t>(size), file);
        if (length) *length = got;
        // Text mode turns line-end pairs into single line feeds: fewer bytes than the size is
        // normal as long as the end of the file was reached.
        if (got < static_cast<size_t>(size) && !std::feof(file)) LogError(kContent, "read from local file failed.");
    }
    if (std::fclose(file) != 0) LogError(kContent, "local file close failed.");
    return content;
}

JsonHelper::json* JsonHelper::CreateJsonRootHandle(const std::string& path) {
    return VxTolvar::Guarded(kCreate, static_cast<json*>(nullptr), [&]() -> json* {
        LogInfo(kCreate, "enter to get all service url from local.");
        // A document loaded before stays: its node pointers are valid until the caller releases.
        // Its file bytes are not: no pointer into them was ever handed out.
        size_t length = 0;
        char* content = GetContentFromFile(path, &length);
        std::free(content_);
        content_ = content;
        if (!content_) {
            LogError(kCreate, "GetContentFromFile content is null.");
            return nullptr;
        }
        // Every byte read counts: a NUL in the file ends nothing, it makes the text invalid.
        return Load(content_, length);
    });
}

JsonHelper::json* JsonHelper::CreateJsonRootHandle(const char* content) {
    return VxTolvar::Guarded(kCreate, static_cast<json*>(nullptr), [&]() -> json* {
        if (!content) {
            LogError(kCreate, "GetContentFromFile content is null.");
            return nullptr;
        }
        return Load(content, std::strlen(content));
    });
}

JsonHelper::json* JsonHelper::Load(const char* content, size_t length) {
    std::unique_ptr<HeldRoot> root(new HeldRoot());
    if (!TryParse(content, length, *root)) {
        LogError(kCreate, "json accept failed.");
        ReleaseJsonRootHandle();
        return nullptr;
    }
    root->older.reset(Held(root_));
    root_ = root.release();
    return root_;
}

void JsonHelper::ReleaseJsonRootHandle() {
    std::free(content_);
    content_ = nullptr;
    delete Held(root_);
    root_ = nullptr;
}

JsonHelper::json* JsonHelper::GetChildJsonHandleWithName(json* node, const std::string& name) {
    return NothingThrough(static_cast<json*>(nullptr), [&]() -> json* {
        if (!node || !node->is_object()) return nullptr;
        auto found = node->find(name);
        // The address of the stored value, not a copy: changes made through it change the
        // document.
        return found == node->end() ? nullptr : &*found;
    });
}

// Positions start at 0: in an array of three, 2 is the last and 3 throws. Only a null node gives
// null here.
JsonHelper::json* JsonHelper::GetChildJsonHandleWithPos(json* node, size_t position) {
    return JsonErrorsThrough(static_cast<json*>(nullptr), [&]() -> json* {
        if (!node) return nullptr;
        return &node->at(position);  // checked: throws for a non-array or a position past the end
    });
}

std::string JsonHelper::GetHandleStrValue(json* node) {
    return NothingThrough(std::string(), [&] { return node && node->is_string() ? node->get<std::string>() : std::string(); });
}

bool JsonHelper::GetHandleboolValue(json* node) {
    return node && node->is_boolean() && node->get<bool>();
}

// Large integers keep their low 32 bits: 4294967297 gives 1. Null and non-numbers give -1.
int JsonHelper::GetHandleIntValue(json* node) {
    if (!node) return -1;
    if (node->is_number_unsigned()) return static_cast<int>(node->get<unsigned long long>());
    if (node->is_number_integer()) return static_cast<int>(node->get<long long>());
    // Held to the long long range first, then cut: 3.9 gives 3, and 1e300 becomes the largest long
    // long, whose low 32 bits read as -1.
    if (node->is_number_float()) return static_cast<int>(VxTolvar::json_detail::Truncated(node->get<double>()));
    return -1;
}

unsigned long long JsonHelper::GetHandleChildSize(json* node) {
    // Scalars are excluded because the library's size() would report 1 for a string or number.
    if (!node || !(node->is_object() || node->is_array())) return 0;
    return node->size();
}

// ---- the binary layout callers were built against (x64) ----

struct JsonHelperLayout {
    TOLVAR_LAYOUT_BEGIN
    TOLVAR_FIELD(JsonHelper, root_, JsonHelper::json*, 0);
    TOLVAR_FIELD(JsonHelper, content_, char*, 8);
    TOLVAR_SIZE(JsonHelper, 16);
    TOLVAR_LAYOUT_END
};
