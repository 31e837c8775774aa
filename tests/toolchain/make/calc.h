/* A calculator of expressions in reverse Polish notation. */
#ifndef CALC_H
#define CALC_H

enum token_kind { TOKEN_END, TOKEN_NUMBER, TOKEN_OPERATOR, TOKEN_BAD };

struct token {
    enum token_kind kind;
    long value; /* the number, or the operator's character */
};

/* The next token of *text, which moves past it. */
struct token next_token(const char **text);

/* A stack of numbers; false when it is full or empty. */
int push(long value);
int pop(long *value);
int depth(void);

#endif
