// The "TALVO-Sockets" library: its function table and record.
#include "c-libraries.h"
#include "talvo-sock.h"

namespace {

// The library needs no set-up.
void init_fn(int, char**) {}

// Maps the name of each library function to the C function that carries it out. All rows share one
// signature, so a function of several arguments gets them as fields of a single record:
// "sendBufTo" reads its address from field 6. The names are plain strings, so the compiler catches
// neither a misspelt one nor one paired with the wrong function. The table carries no count; the
// row of two nulls marks its end, and new rows go before it.
const CFunction CFunTable[] = {
    {"getHostName", _ml_NetDB_gethostname},
    {"getNetByName", _ml_NetDB_getnetbyname},
    {"getNetByAddr", _ml_NetDB_getnetbyaddr},
    {"getHostByName", _ml_NetDB_gethostbyname},
    {"getHostByAddr", _ml_NetDB_gethostbyaddr},
    {"getProtByName", _ml_NetDB_getprotbyname},
    {"getProtByNum", _ml_NetDB_getprotbynum},
    {"getServByName", _ml_NetDB_getservbyname},
    {"getServByPort", _ml_NetDB_getservbyport},
    {"ctlDEBUG", _ml_Sock_ctlDEBUG},
    {"ctlREUSEADDR", _ml_Sock_ctlREUSEADDR},
    {"ctlKEEPALIVE", _ml_Sock_ctlKEEPALIVE},
    {"ctlDONTROUTE", _ml_Sock_ctlDONTROUTE},
    {"ctlLINGER", _ml_Sock_ctlLINGER},
    {"ctlBROADCAST", _ml_Sock_ctlBROADCAST},
    {"ctlOOBINLINE", _ml_Sock_ctlOOBINLINE},
    {"ctlSNDBUF", _ml_Sock_ctlSNDBUF},
    {"ctlRCVBUF", _ml_Sock_ctlRCVBUF},
    {"ctlNODELAY", _ml_Sock_ctlNODELAY},
    {"getTYPE", _ml_Sock_getTYPE},
    {"getERROR", _ml_Sock_getERROR},
    {"setNBIO", _ml_Sock_setNBIO},
    {"getNREAD", _ml_Sock_getNREAD},
    {"getATMARK", _ml_Sock_getATMARK},
    {"getPeerName", _ml_Sock_getpeername},
    {"getSockName", _ml_Sock_getsockname},
    {"getAddrFamily", _ml_Sock_getaddrfamily},
    {"listAddrFamilies", _ml_Sock_listaddrfamilies},
    {"listSockTypes", _ml_Sock_listsocktypes},
    {"inetany", _ml_Sock_inetany},
    {"fromInetAddr", _ml_Sock_frominetaddr},
    {"toInetAddr", _ml_Sock_toinetaddr},
    {"accept", _ml_Sock_accept},
    {"bind", _ml_Sock_bind},
    {"connect", _ml_Sock_connect},
    {"listen", _ml_Sock_listen},
    {"close", _ml_Sock_close},
    {"shutdown", _ml_Sock_shutdown},
    {"sendBuf", _ml_Sock_sendbuf},
    {"sendBufTo", _ml_Sock_sendbufto},
    {"recv", _ml_Sock_recv},
    {"recvBuf", _ml_Sock_recvbuf},
    {"recvFrom", _ml_Sock_recvfrom},
    {"recvBufFrom", _ml_Sock_recvbuffrom},
    {"socket", _ml_Sock_socket},
    {"socketPair", _ml_Sock_socketpair},
    {"fromUnixAddr", _ml_Sock_fromunixaddr},
    {"toUnixAddr", _ml_Sock_tounixaddr},
    {nullptr, nullptr},
};

}  // namespace

// Gathers the library's name, its other descriptive strings, the set-up function and the table.
// init_fn and CFunTable have internal linkage, so other source files can reach them just through
// this record.
const CLibrary TALVO_Sock_Library = {"TALVO-Sockets", "1.0", "June 10, 1995", init_fn, CFunTable};
