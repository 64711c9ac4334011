/*
 * Calls the library through its public header and exits with 1 on refusal.
 */
#include <cstdio>

#include <tolvar/tolvar.h>

int main() {
    const std::string address = "192.168.1.1";
    if (!VxTolvar::StringUtil::IsIpLegal(address)) return 1;
    std::printf("consumer: %s is an IPv4 address\n", address.c_str());
    return 0;
}
