// The library's function table: 48 rows in their order, each bound by its
// name from ML code; the location strings of its failures.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cerrno>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "c-libraries.h"
#include "ml-values.h"
#include "sock-test.h"
#include "talvo-sockets/talvo-sock.h"

namespace {

// Pins the socket library's function table against a hand-written copy, then provokes failures
// through its rows and checks the exception each one raises. The first test walks the copy and the
// real table in step, comparing name, function pointer and the row found by name. The second calls
// functions by name with arguments the system must refuse, and compares the error number and
// location string. Both tests take their helpers for calling ML functions and building ML values
// from the shared fixture, which this class uses unchanged.
class SockLibrary : public SockTest {};

TEST_F(SockLibrary, HoldsItsRowsInOrderAndEachBindsByName)
{
    // The order matters, since row i here is compared with row i of the table: a row inserted in
    // the middle of only one of them makes every later index disagree.
    const CFunction rows[] = {
        {"getHostName", _ml_NetDB_gethostname},     {"getNetByName", _ml_NetDB_getnetbyname},
        {"getNetByAddr", _ml_NetDB_getnetbyaddr},   {"getHostByName", _ml_NetDB_gethostbyname},
        {"getHostByAddr", _ml_NetDB_gethostbyaddr}, {"getProtByName", _ml_NetDB_getprotbyname},
        {"getProtByNum", _ml_NetDB_getprotbynum},   {"getServByName", _ml_NetDB_getservbyname},
        {"getServByPort", _ml_NetDB_getservbyport}, {"ctlDEBUG", _ml_Sock_ctlDEBUG},
        {"ctlREUSEADDR", _ml_Sock_ctlREUSEADDR},    {"ctlKEEPALIVE", _ml_Sock_ctlKEEPALIVE},
        {"ctlDONTROUTE", _ml_Sock_ctlDONTROUTE},    {"ctlLINGER", _ml_Sock_ctlLINGER},
        {"ctlBROADCAST", _ml_Sock_ctlBROADCAST},    {"ctlOOBINLINE", _ml_Sock_ctlOOBINLINE},
        {"ctlSNDBUF", _ml_Sock_ctlSNDBUF},          {"ctlRCVBUF", _ml_Sock_ctlRCVBUF},
        {"ctlNODELAY", _ml_Sock_ctlNODELAY},        {"getTYPE", _ml_Sock_getTYPE},
        {"getERROR", _ml_Sock_getERROR},            {"setNBIO", _ml_Sock_setNBIO},
        {"getNREAD", _ml_Sock_getNREAD},            {"getATMARK", _ml_Sock_getATMARK},
        {"getPeerName", _ml_Sock_getpeername},      {"getSockName", _ml_Sock_getsockname},
        {"getAddrFamily", _ml_Sock_getaddrfamily},  {"listAddrFamilies", _ml_Sock_listaddrfamilies},
        {"listSockTypes", _ml_Sock_listsocktypes},  {"inetany", _ml_Sock_inetany},
        {"fromInetAddr", _ml_Sock_frominetaddr},    {"toInetAddr", _ml_Sock_toinetaddr},
        {"accept", _ml_Sock_accept},                {"bind", _ml_Sock_bind},
        {"connect", _ml_Sock_connect},              {"listen", _ml_Sock_listen},
        {"close", _ml_Sock_close},                  {"shutdown", _ml_Sock_shutdown},
        {"sendBuf", _ml_Sock_sendbuf},              {"sendBufTo", _ml_Sock_sendbufto},
        {"recv", _ml_Sock_recv},                    {"recvBuf", _ml_Sock_recvbuf},
        {"recvFrom", _ml_Sock_recvfrom},            {"recvBufFrom", _ml_Sock_recvbuffrom},
        {"socket", _ml_Sock_socket},                {"socketPair", _ml_Sock_socketpair},
        {"fromUnixAddr", _ml_Sock_fromunixaddr},    {"toUnixAddr", _ml_Sock_tounixaddr},
    };
    // The array takes its size from its initialisers, so a row added or dropped above stops the
    // build until this count is changed too.
    static_assert(std::size(rows) == 48);
    const CFunction* table = TALVO_Sock_Library.cfuns;
    for (size_t i = 0; i < std::size(rows); i++) {
        SCOPED_TRACE(rows[i].name);
        // Ends the test at the first null name, so a table that is too short is not read past its
        // end marker.
        ASSERT_NE(table[i].name, nullptr);
        EXPECT_STREQ(table[i].name, rows[i].name);
        EXPECT_EQ(table[i].fn, rows[i].fn);
        // Compares addresses, not contents: the look-up by name must land on this very row, so an
        // equal row elsewhere in the table would not pass.
        EXPECT_EQ(&Row(rows[i].name), &table[i]);
    }
    // The rows fill indices 0 to 47, so index 48 must hold the null name that ends the table. An
    // extra row in the table shows up here.
    EXPECT_EQ(table[std::size(rows)].name, nullptr);
}

// Each function that calls the system raises SysErr with errno's text and
// number, and its own location string.
TEST_F(SockLibrary, EachSystemCallRaisesWithItsLocation)
{
    const MLValue bad = MkInt(1000000);  // no such descriptor
    // The argument makers are lambdas, so each ML value is built just before its own call and need
    // not last through the calls of earlier cases.
    auto opt = [&] { return Tuple({bad, MLNone}); };
    auto vec = [&] { return Bytes("0123456789"); };
    // Six of the on/off options share the location "<util-sockopt>", while the other rows name
    // themselves, often in lower case, as getPeerName does with "<getpeername>". socket and
    // socketPair take no descriptor, so they fail differently: the first on a family number above
    // AF_MAX, the second because AF_INET sockets cannot be made in pairs.
    const RaiseCase cases[] = {
        {"ctlDEBUG", opt, EBADF, "<util-sockopt>"},
        {"ctlREUSEADDR", opt, EBADF, "<util-sockopt>"},
        {"ctlKEEPALIVE", opt, EBADF, "<util-sockopt>"},
        {"ctlDONTROUTE", opt, EBADF, "<util-sockopt>"},
        {"ctlLINGER", opt, EBADF, "<ctlLINGER>"},
        {"ctlLINGER", [&] { return Tuple({bad, Some(MLNone)}); }, EBADF, "<ctlLINGER>"},
        {"ctlBROADCAST", opt, EBADF, "<util-sockopt>"},
        {"ctlOOBINLINE", opt, EBADF, "<util-sockopt>"},
        {"ctlSNDBUF", opt, EBADF, "<ctlSNDBUF>"},
        {"ctlRCVBUF", opt, EBADF, "<ctlRCVBUF>"},
        {"ctlNODELAY", opt, EBADF, "<ctlNODELAY>"},
        {"getTYPE", [&] { return bad; }, EBADF, "<getTYPE>"},
        {"getERROR", [&] { return bad; }, EBADF, "<getERROR>"},
        {"setNBIO", [&] { return Tuple({bad, MLTrue}); }, EBADF, "<setNBIO>"},
        {"getNREAD", [&] { return bad; }, EBADF, "<getNREAD>"},
        {"getATMARK", [&] { return bad; }, EBADF, "<getATMARK>"},
        {"getPeerName", [&] { return bad; }, EBADF, "<getpeername>"},
        {"getSockName", [&] { return bad; }, EBADF, "<getsockname>"},
        {"accept", [&] { return bad; }, EBADF, "<accept>"},
        {"bind", [&] { return Tuple({bad, Call("inetany", MkInt(0))}); }, EBADF, "<bind>"},
        {"connect", [&] { return Tuple({bad, Call("inetany", MkInt(9))}); }, EBADF, "<connect>"},
        {"listen", [&] { return Tuple({bad, MkInt(1)}); }, EBADF, "<listen>"},
        {"close", [&] { return bad; }, EBADF, "<close>"},
        {"shutdown", [&] { return Tuple({bad, MkInt(2)}); }, EBADF, "<shutdown>"},
        {"sendBuf", [&] { return Tuple({bad, vec(), MkInt(0), MkInt(1), MLFalse, MLFalse}); }, EBADF, "<sendbuf>"},
        {"sendBufTo", [&] {
             // Made ahead of the tuple because braced elements are evaluated left to right:
             // written inside, inetany would run after vec() had already built its bytes.
             MLValue to = Call("inetany", MkInt(9));
             return Tuple({bad, vec(), MkInt(0), MkInt(1), MLFalse, MLFalse, to});
         }, EBADF, "<sendbufto>"},
        {"recv", [&] { return Tuple({bad, MkInt(1), MLFalse, MLFalse}); }, EBADF, "<recv>"},
        {"recvBuf", [&] { return Tuple({bad, ByteArray("0123"), MkInt(0), MkInt(1), MLFalse, MLFalse}); }, EBADF, "<recvbuf>"},
        {"recvFrom", [&] { return Tuple({bad, MkInt(1), MLFalse, MLFalse}); }, EBADF, "<recvfrom>"},
        {"recvBufFrom", [&] { return Tuple({bad, ByteArray("0123"), MkInt(0), MkInt(1), MLFalse, MLFalse}); }, EBADF, "<recvbuffrom>"},
        {"socket", [&] { return Tuple({MkInt(AF_MAX + 1), MkInt(SOCK_STREAM), MkInt(0)}); }, EAFNOSUPPORT, "<socket>"},
        {"socketPair", [&] { return Tuple({MkInt(AF_INET), MkInt(SOCK_STREAM), MkInt(0)}); }, EOPNOTSUPP, "<socketpair>"},
    };
    for (const RaiseCase& c : cases) {
        SCOPED_TRACE(c.fn);
        // An expectation, not an assertion, so one wrong case does not hide the ones after it.
        EXPECT_TRUE(IsSysErr(Raised(c.fn, c.arg()), c.err, c.location));
    }
}

}  // namespace
