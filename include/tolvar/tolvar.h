// Tolvar: every public header of the library.
#pragma once

#include "tolvar/export.h"
#include "vxlogger/vxlogger.h"

#include "tolvar/core/dependency_check.h"
#include "tolvar/core/locks.h"
#include "tolvar/core/safe_string.h"
#include "tolvar/core/string_util.h"
#include "tolvar/core/text_utils.h"
#include "tolvar/core/time_utils.h"
#include "tolvar/documents/xml_document.h"
#include "tolvar/endpoints/local_environment.h"
#include "tolvar/endpoints/urls_manager.h"
#include "tolvar/process/process_utils.h"
#include "tolvar/registry/registry_utils.h"
#include "tolvar/sysinfo/module_ver.h"
#include "tolvar/sysinfo/os_version.h"
#include "tolvar/printer_vendor/printer_host.h"
#include "tolvar/printer_vendor/vendor_dll_mgr.h"
#include "tolvar/queue/operation_queue.h"
