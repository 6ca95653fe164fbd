// The functions of the sockets library "TALVO-Sockets", in the order of its
// function table.  Each follows the C-function contract of c-library.h: the
// ML state and one argument in, one value out, failure as the packet that
// RaiseSysError returns.
//
// A socket is its descriptor as an int.  A socket address is a byte vector
// laid out as ML code expects it: byte 0 a length byte (0 as this library
// builds it), byte 1 the family, then the family's fields (sock-util.h
// translates to and from the system's form).
#pragma once

#include "ml-base.h"

struct MLState;

// ---- network databases (a look-up that finds nothing is NONE) ----
MLValue _ml_NetDB_gethostname(MLState* msp, MLValue arg);   // unit -> string
MLValue _ml_NetDB_getnetbyname(MLState* msp, MLValue arg);  // string -> netent option
MLValue _ml_NetDB_getnetbyaddr(MLState* msp, MLValue arg);  // (word * int) -> netent option
MLValue _ml_NetDB_gethostbyname(MLState* msp, MLValue arg); // string -> hostent option
MLValue _ml_NetDB_gethostbyaddr(MLState* msp, MLValue arg); // byte vector -> hostent option
MLValue _ml_NetDB_getprotbyname(MLState* msp, MLValue arg); // string -> protoent option
MLValue _ml_NetDB_getprotbynum(MLState* msp, MLValue arg);  // int -> protoent option
MLValue _ml_NetDB_getservbyname(MLState* msp, MLValue arg); // (string * string option) -> servent option
MLValue _ml_NetDB_getservbyport(MLState* msp, MLValue arg); // (int * string option) -> servent option

// ---- socket options: NONE queries, SOME v sets; the value queried or set ----
MLValue _ml_Sock_ctlDEBUG(MLState* msp, MLValue arg);       // (socket * bool option) -> bool
MLValue _ml_Sock_ctlREUSEADDR(MLState* msp, MLValue arg);   // (socket * bool option) -> bool
MLValue _ml_Sock_ctlKEEPALIVE(MLState* msp, MLValue arg);   // (socket * bool option) -> bool
MLValue _ml_Sock_ctlDONTROUTE(MLState* msp, MLValue arg);   // (socket * bool option) -> bool
MLValue _ml_Sock_ctlLINGER(MLState* msp, MLValue arg);      // (socket * int option option) -> int option
MLValue _ml_Sock_ctlBROADCAST(MLState* msp, MLValue arg);   // (socket * bool option) -> bool
MLValue _ml_Sock_ctlOOBINLINE(MLState* msp, MLValue arg);   // (socket * bool option) -> bool
MLValue _ml_Sock_ctlSNDBUF(MLState* msp, MLValue arg);      // (socket * int option) -> int
MLValue _ml_Sock_ctlRCVBUF(MLState* msp, MLValue arg);      // (socket * int option) -> int
MLValue _ml_Sock_ctlNODELAY(MLState* msp, MLValue arg);     // (socket * bool option) -> bool
MLValue _ml_Sock_getTYPE(MLState* msp, MLValue arg);        // socket -> (int * string)
MLValue _ml_Sock_getERROR(MLState* msp, MLValue arg);       // socket -> bool
MLValue _ml_Sock_setNBIO(MLState* msp, MLValue arg);        // (socket * bool) -> unit
MLValue _ml_Sock_getNREAD(MLState* msp, MLValue arg);       // socket -> int
MLValue _ml_Sock_getATMARK(MLState* msp, MLValue arg);      // socket -> bool

// ---- addresses ----
MLValue _ml_Sock_getpeername(MLState* msp, MLValue arg);      // socket -> addr
MLValue _ml_Sock_getsockname(MLState* msp, MLValue arg);      // socket -> addr
MLValue _ml_Sock_getaddrfamily(MLState* msp, MLValue arg);    // addr -> (int * string)
MLValue _ml_Sock_listaddrfamilies(MLState* msp, MLValue arg); // unit -> (int * string) list
MLValue _ml_Sock_listsocktypes(MLState* msp, MLValue arg);    // unit -> (int * string) list
MLValue _ml_Sock_inetany(MLState* msp, MLValue arg);          // int port -> addr
MLValue _ml_Sock_frominetaddr(MLState* msp, MLValue arg);     // addr -> (byte vector * int)
MLValue _ml_Sock_toinetaddr(MLState* msp, MLValue arg);       // (byte vector * int) -> addr

// ---- sockets and transfer ----
MLValue _ml_Sock_accept(MLState* msp, MLValue arg);       // socket -> (socket * addr)
MLValue _ml_Sock_bind(MLState* msp, MLValue arg);         // (socket * addr) -> unit
MLValue _ml_Sock_connect(MLState* msp, MLValue arg);      // (socket * addr) -> unit
MLValue _ml_Sock_listen(MLState* msp, MLValue arg);       // (socket * int) -> unit
MLValue _ml_Sock_close(MLState* msp, MLValue arg);        // socket -> unit
MLValue _ml_Sock_shutdown(MLState* msp, MLValue arg);     // (socket * int) -> unit
MLValue _ml_Sock_sendbuf(MLState* msp, MLValue arg);      // (socket, buf, off, n, oob, dontroute) -> int
MLValue _ml_Sock_sendbufto(MLState* msp, MLValue arg);    // (socket, buf, off, n, oob, dontroute, addr) -> int
MLValue _ml_Sock_recv(MLState* msp, MLValue arg);         // (socket, n, oob, peek) -> byte vector
MLValue _ml_Sock_recvbuf(MLState* msp, MLValue arg);      // (socket, arr, off, n, oob, peek) -> int
MLValue _ml_Sock_recvfrom(MLState* msp, MLValue arg);     // (socket, n, oob, peek) -> (byte vector * addr)
MLValue _ml_Sock_recvbuffrom(MLState* msp, MLValue arg);  // (socket, arr, off, n, oob, peek) -> (int * addr)
MLValue _ml_Sock_socket(MLState* msp, MLValue arg);       // (family, type, protocol) -> socket
MLValue _ml_Sock_socketpair(MLState* msp, MLValue arg);   // (family, type, protocol) -> (socket * socket)
MLValue _ml_Sock_fromunixaddr(MLState* msp, MLValue arg); // addr -> string
MLValue _ml_Sock_tounixaddr(MLState* msp, MLValue arg);   // string -> addr
