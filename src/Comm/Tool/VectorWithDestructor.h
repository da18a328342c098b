#pragma once

#include <QVector>
#include <QtAlgorithms>

namespace QuilletComm {

// A vector of heap pointers that owns them: the elements are deleted with it.
template <typename T> class VectorWithDestructor : public QVector<T>
{
public:
    using QVector<T>::QVector;
    VectorWithDestructor() = default;
    VectorWithDestructor(const VectorWithDestructor&) = delete;
    VectorWithDestructor& operator=(const VectorWithDestructor&) = delete;
    ~VectorWithDestructor() { qDeleteAll(*this); }
};

} // namespace QuilletComm
