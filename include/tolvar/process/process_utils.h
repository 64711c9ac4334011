// Starting, listing and checking processes: launching (plain, hidden and waited for, through the
// command interpreter, as the signed-in user), process and module enumeration, the console
// user's identity, and Authenticode signature checks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tolvar/export.h"

namespace VxTolvar {

// How QueryPidByProcessName collects matches.
enum QueryProcessType {
    QueryAllProcesses = 0,   // every matching process
    QueryFirstProcess = 1,   // stop at the first match
};

// One running process, as EnumAllProcess reports it.
struct MonProcStruct {
    unsigned char present;                 // 1 for every process the enumeration reported
    unsigned long long pid;
    wchar_t imagePath[261];                // full Win32 path, "" when it cannot be had
    unsigned long long parentPid;          // as the system recorded it
    wchar_t parentImagePath[261];          // "" when it cannot be had (or the parent ended)
};

// One module loaded in a process. Texts are always terminated, cut to the field less one.
struct ModuleInformation {
    wchar_t modulePath[260];
    wchar_t fileDescription[128];          // "FileDescription" of the version resource
    wchar_t companyName[64];               // "CompanyName" of the version resource
    unsigned long long baseAddress;
    unsigned long long imageSize;
};

class TOLVAR_API ProcessUtils {
public:
    // ---- launching ------------------------------------------------------------------------
    // Starts `application` shown; true when it started. Null application: false, no log.
    static bool StartProcess(const wchar_t* application, wchar_t* commandLine);
    // Starts `commandLine` without a window and waits for it to end (its exit code is not
    // examined). Command lines of 260 characters or more are refused, and so is an unquoted
    // program path whose leading words name more than one file ("C:\Program.exe" beside
    // "C:\Program Files\..."): quote the program.
    static bool StartProcessWithWaitFinish(std::wstring commandLine);
    // Runs `command` through the system folder's cmd.exe (/S /C, so quotes in it stay as
    // written), hidden, and waits: 1 when it ran to its end, 0 when it could not start or holds
    // any of % < > | ^ & , ; ( ) !, a line break or a NUL (nothing is started then).
    static int ExecuteCommand(std::string command);
    // Starts a program in the signed-in user's unelevated context: an elevated caller borrows the
    // desktop shell's token (`commandLine` is the whole command line; with a null `application`
    // the ambiguity rule of StartProcessWithWaitFinish applies); otherwise ShellExecuteW "open"
    // (with `commandLine` as parameters and `showCommand`).
    static int CreateProcessNormal(const wchar_t* application, wchar_t* commandLine,
                                   wchar_t* currentDirectory, int showCommand);
    // 1 when the calling thread's token is a member of the local Administrators group.
    static int IsAdminPrivilege();

    // ---- enumeration and identity ---------------------------------------------------------
    // Process ids whose executable name equals `name` exactly (case-sensitive): 0 when found,
    // else 2 (also for an empty name or an invalid type). `pids` is cleared first.
    static long QueryPidByProcessName(const std::wstring& name, std::vector<unsigned long>& pids,
                                      QueryProcessType type);
    static bool IsProcessExists(const std::wstring& name);
    // 1 when the process could be opened (ids 0 and 4 never are); `path` gets its image path
    // when that can be read and is left alone otherwise.
    static int QueryProcessNameByPid(unsigned long pid, std::wstring& path);
    // Adds or replaces an entry per running process; entries of ended processes stay.
    static long EnumAllProcess(std::map<unsigned long, MonProcStruct>& processes);
    // Appends the modules of process `pid` (not cleared first); non-zero when the list could be
    // asked for.
    static int EnumAllModule(unsigned long pid, std::vector<ModuleInformation>& modules);
    // SID text (S-1-5-...) of the user signed in at the console, or "". Without another
    // session's token (only services get one), that is the calling process's own user.
    static std::wstring GetCurrentUserSidstr();

    // ---- code signatures ------------------------------------------------------------------
    // True when `path` carries an embedded signature Windows trusts, its first signer's chain
    // is one a code-signing policy accepts (no chain error but an unknown revocation status when
    // `checkChainRevocation` is false, every issuer a CA, the signer's certificate carrying the
    // code-signing usage or no usage restriction), and that certificate's subject has an
    // organisation (O) or common name (CN) equal to `signer`: the whole value, case as stored,
    // no trimming. A name only part of a value, or as another attribute (OU), does not match.
    // An empty `signer` matches any subject. False for a null argument; no log line.
    static bool VerifyDigitalSignatureEx(const wchar_t* path, const wchar_t* signer, bool checkChainRevocation);
    // VerifyDigitalSignatureEx with the first, then the second expected signer name.
    static bool VerifyDigitalSignature(const wchar_t* path, bool checkChainRevocation);
};

}  // namespace VxTolvar
