/* The sharing modes of sopen. */
#ifndef _SHARE_H_
#define _SHARE_H_

#define SH_DENYRW       0x10    /* deny reading and writing */
#define SH_DENYWR       0x20    /* deny writing */
#define SH_DENYRD       0x30    /* deny reading */
#define SH_DENYNO       0x40    /* deny none */

#endif
