// Shapes whose areas a report adds up.
#pragma once

class Shape {
public:
    explicit Shape(const char *name) : name_(name) {}
    const char *name() const { return name_; }
    virtual long area() const { return 0; }

private:
    const char *name_;
};

class Rectangle : public Shape {
public:
    Rectangle(long w, long h) : Shape("rectangle"), w_(w), h_(h) {}
    long area() const override { return w_ * h_; }

private:
    long w_, h_;
};

class Square : public Rectangle {
public:
    explicit Square(long side) : Rectangle(side, side) {}
};

// The shapes of the report, built by a static constructor.
extern const Shape *const gShapes[];
extern const int gShapeCount;
extern int gConstructed;

template <typename T, int N>
constexpr int countOf(T (&)[N]) { return N; }
