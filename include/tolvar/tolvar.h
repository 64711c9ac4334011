// Tolvar: every public header of the library.
#pragma once

#include "tolvar/export.h"
#include "vxlogger/vxlogger.h"

#include "tolvar/archive/zip_helper.h"
#include "tolvar/core/dependency_check.h"
#include "tolvar/core/safe_string.h"
#include "tolvar/core/string_util.h"
#include "tolvar/core/text_utils.h"
#include "tolvar/documents/json_helper.h"
#include "tolvar/documents/json_sdk.h"
#include "tolvar/documents/xml_document.h"
#include "tolvar/files/file_primitives.h"
#include "tolvar/files/file_info.h"
#include "tolvar/files/file_utils.h"
#include "tolvar/process/process_utils.h"
#include "tolvar/registry/registry_utils.h"
#include "tolvar/sysinfo/module_ver.h"
#include "tolvar/sysinfo/os_version.h"
#include "tolvar/printer_vendor/printer_host.h"
#include "tolvar/printer_vendor/vendor_dll_mgr.h"
