# Top-1 rate against gallery size, one line per matcher, from orvanta-accuracy's CSV:
#     gnuplot -e "csv='accuracy.csv'; out='docs/accuracy.png'" bench/accuracy-plot.gp
set datafile separator ","
set terminal png size 800,500
set output out
set logscale x
set xlabel "enrolled persons"
set ylabel "top-1 rate (%)"
set yrange [0:100]
set key outside right
set grid
matchers = "eigen opencv-lbph opencv-fisher opencv-eigen lbp"
# One matcher's rows at a time, so that each line joins its own points.
plot for [m in matchers] "< grep '^[0-9]*,".m.",' ".csv \
     using 1:(100 * $3) with linespoints lw 2 title m
